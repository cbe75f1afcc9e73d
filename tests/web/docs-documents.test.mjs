// The document tables, the offline/online swap, the menu labels and the gate texts, evaluated
// from the page's own script files with the language lookup stubbed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const scriptDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'page', 'script');
const files = ['40-documents-en.js', '41-documents-rs.js', '42-documents-i18n.js', '45-document-viewer.js', '47-terms-gate.js'];

const LANGS = ['en', 'rs', 'de', 'fr', 'it', 'es', 'pt', 'ru', 'tr', 'el', 'ar', 'hi', 'zh', 'ja', 'ko', 'nl', 'pl'];
const TABLES = ['helpDocs', 'installDocs', 'aboutDocs', 'termsDocs', 'privacyDocs'];

function loadPage() {
  const context = { document: {} };
  context.window = context;
  vm.createContext(context);
  const source = [
    'let __lang = "en";',
    'const currentLang = () => __lang;',
    ...files.map((f) => readFileSync(join(scriptDir, f), 'utf8')),
    // Script-wide constants are not properties of the global object; hand them out for the tests.
    'window.__docs = { localizeGuideText, authoritativeNotice, termsGateText, setLang: (c) => { __lang = c; } };',
  ].join('\n');
  vm.runInContext(source, context, { filename: 'page-script.js' });
  return context;
}

const page = loadPage();
const { localizeGuideText, authoritativeNotice, termsGateText, setLang } = page.__docs;

test('every table holds a complete document for all 17 languages', () => {
  for (const name of TABLES) {
    const table = page[name];
    assert.deepEqual(Object.keys(table).sort(), [...LANGS].sort(), name);
    for (const code of LANGS) {
      const doc = table[code];
      const where = `${name}.${code}`;
      assert.ok(typeof doc.title === 'string' && doc.title.length > 0, where);
      assert.ok(typeof doc.intro === 'string' && doc.intro.length > 20, where);
      assert.ok(doc.sections.length >= 2, where);
      for (const [t, b] of doc.sections) {
        assert.ok(typeof t === 'string' && t.length > 0 && typeof b === 'string' && b.length > 0, where);
      }
      const [noticeTitle, noticeBody] = doc.sections[0];
      assert.equal(noticeTitle, code === 'rs' ? 'Mjerodavni jezik' : 'Authoritative language', where);
      assert.equal(noticeBody, authoritativeNotice[code], where);
      const later = doc.sections.slice(1).map(([t]) => t);
      if (name === 'aboutDocs') {
        for (const t of later) assert.doesNotMatch(t, /^\d/, `${where}: about titles carry no number`);
      } else {
        later.forEach((t, i) => assert.ok(t.startsWith(`${i + 1}. `), `${where}: "${t}" is not numbered ${i + 1}`));
      }
    }
    assert.equal(table.rs.sections.length, table.en.sections.length, `${name}: rs follows the English sections`);
  }
});

test('authoritative notices: English and Ex-Yu as written, a translation for every other language', () => {
  assert.equal(authoritativeNotice.en, 'Authoritative language: English. Translations are provided for convenience.');
  assert.equal(authoritativeNotice.rs, 'Mjerodavna verzija jezika je engleski. Prevodi su dati radi lakšeg korišćenja.');
  assert.equal(authoritativeNotice.de, 'Maßgebliche Sprache: Englisch. Übersetzungen dienen der besseren Nutzung.');
  const seen = new Set();
  for (const code of LANGS) {
    const notice = authoritativeNotice[code];
    assert.ok(notice && !seen.has(notice), `${code} has a notice of its own`);
    seen.add(notice);
  }
});

test('document titles per language', () => {
  const own = {
    en: ['TARVO HELP', 'INSTALL GUIDE', 'ABOUT TARVO', 'TERMS OF USE', 'PRIVACY POLICY'],
    rs: ['TARVO POMOĆ', 'UPUTSTVO ZA INSTALACIJU', 'O TARVO APLIKACIJI', 'USLOVI KORIŠĆENJA', 'POLITIKA PRIVATNOSTI'],
  };
  const about = {
    de: 'ÜBER TARVO', fr: 'À PROPOS DE TARVO', it: 'INFO TARVO', es: 'ACERCA DE TARVO', pt: 'SOBRE TARVO',
    ru: 'О TARVO', tr: 'TARVO HAKKINDA', el: 'ΠΛΗΡΟΦΟΡΙΕΣ TARVO', ar: 'حول TARVO', hi: 'TARVO के बारे में',
    zh: '关于 TARVO', ja: 'TARVO について', ko: 'TARVO 정보', nl: 'OVER TARVO', pl: 'O TARVO',
  };
  for (const code of LANGS) {
    const want = own[code] || ['TARVO HELP', 'INSTALL GUIDE', about[code], 'TERMS OF USE', 'PRIVACY POLICY'];
    assert.deepEqual(TABLES.map((t) => page[t][code].title), want, code);
    assert.equal(page.aboutCopy[code].title, want[2], `aboutCopy.${code}`);
  }
});

test('the offline/online swap', () => {
  const cases = [
    ['', 'de', ''],
    [undefined, 'de', ''],
    [null, 'fr', ''],
    ['Works offline and online.', 'en', 'Works offline and online.'],
    ['An offline-first tool.', 'fr', 'An hors ligne tool.'],
    ['OFFLINE-FIRST', 'de', 'ohne Internet'],
    ['Offline protection', 'de', 'ohne Internet protection'],
    ['offline, Online; ONLINE.', 'it', 'senza Internet, via Internet; via Internet.'],
    ['(offline)', 'ja', '(ネットなし)'],
    ['offline-capable', 'pl', 'bez internetu-capable'],
    // Not whole words: a letter, digit or underscore of any script touches them.
    ['offlines onlineX _offline online2 nonline', 'de', 'offlines onlineX _offline online2 nonline'],
    ['éoffline onlineß', 'fr', 'éoffline onlineß'],
    ['rade offline', 'rs', 'rade bez interneta'],
    ['keeps nothing online', 'es', 'keeps nothing en línea'],
    ['unknown language stays', 'xx', 'unknown language stays'],
  ];
  for (const [text, lang, want] of cases) {
    assert.equal(localizeGuideText(text, lang), want, `${JSON.stringify(text)} in ${lang}`);
  }
  setLang('nl');
  try {
    assert.equal(localizeGuideText('go offline'), 'go zonder internet', 'current language when none is given');
  } finally {
    setLang('en');
  }
});

test('derived documents: English texts with the language phrases and notice', () => {
  const de = page.installDocs.de;
  const en = page.installDocs.en;
  assert.equal(de.title, 'INSTALL GUIDE');
  assert.match(en.intro, /\boffline\b/);
  assert.equal(de.intro, en.intro.replace(/\boffline\b/g, 'ohne Internet'));
  assert.ok(de.sections.some(([t]) => t === '5. ohne Internet protection'), 'Offline protection reads with the phrase');
  assert.equal(de.sections[0][1], authoritativeNotice.de);

  const frWhat = page.termsDocs.fr.sections.find(([t]) => t === '2. What Tarvo is');
  const enWhat = page.termsDocs.en.sections.find(([t]) => t === '2. What Tarvo is');
  assert.match(enWhat[1], /offline-first/);
  assert.equal(frWhat[1], enWhat[1].replace('offline-first', 'hors ligne'));

  // No derived text may keep either word; every derived document mirrors the English one.
  for (const name of TABLES) {
    for (const code of LANGS.filter((c) => c !== 'en' && c !== 'rs')) {
      const doc = page[name][code];
      const all = [doc.title, doc.intro, ...doc.sections.flat()].join('\n');
      assert.doesNotMatch(all, /offline|online/i, `${name}.${code}`);
      assert.equal(doc.sections.length, page[name].en.sections.length, `${name}.${code}`);
    }
  }
});

test('Ex-Yu documents: own wording, and the loanword offline is swapped only on screen', () => {
  const rs = page.installDocs.rs;
  assert.match(rs.intro, /\boffline\b/, 'kept in the data');
  assert.match(localizeGuideText(rs.intro, 'rs'), /bez interneta/);
  assert.doesNotMatch(localizeGuideText(rs.intro, 'rs'), /offline/);
  for (const name of TABLES) {
    const enTitles = page[name].en.sections.slice(1).map(([t]) => t);
    const rsTitles = page[name].rs.sections.slice(1).map(([t]) => t);
    rsTitles.forEach((t, i) => assert.notEqual(t, enTitles[i], `${name}: rs section ${i + 1} is translated`));
  }
});

test('app menu labels: seven per language, given ones exact', () => {
  const given = {
    en: ['HELP', 'INSTALL GUIDE', 'RAM SETTINGS', 'LOCK APP', 'TERMS', 'PRIVACY', 'ABOUT'],
    rs: ['POMOĆ', 'INSTALACIJA', 'RAM PODEŠAVANJE', 'ZAKLJUČAJ APP', 'USLOVI', 'PRIVATNOST', 'O APLIKACIJI'],
    de: ['HILFE', 'INSTALLATION', 'RAM EINSTELLEN', 'APP SPERREN', 'BEDINGUNGEN', 'DATENSCHUTZ', 'INFO'],
  };
  assert.deepEqual(Object.keys(page.menuCopy).sort(), [...LANGS].sort());
  for (const code of LANGS) {
    const labels = page.menuCopy[code];
    assert.equal(labels.length, 7, code);
    for (const label of labels) assert.ok(typeof label === 'string' && label.trim() === label && label, code);
    if (given[code]) assert.deepEqual([...labels], given[code], code);
  }
});

test('terms gate texts per language', () => {
  const keys = ['title', 'text', 'accept', 'note', 'view', 'button', 'required'];
  try {
    setLang('en');
    const en = termsGateText();
    assert.deepEqual(Object.keys(en).sort(), [...keys].sort());
    assert.equal(en.text.split('\n\n')[0], 'Before using Tarvo, accept the Terms of Use and Privacy Policy.');
    assert.equal(en.required, 'Please tick the checkbox to accept the Terms.');

    setLang('rs');
    const rs = termsGateText();
    assert.equal(rs.view, 'OTVORI USLOVE');
    assert.equal(rs.button, 'PRIHVATAM');
    assert.equal(rs.note, 'Mjerodavna verzija jezika je engleski. Puni tekst Uslova možete otvoriti prije prihvatanja.');

    for (const [code, note] of [['de', authoritativeNotice.de], ['ar', authoritativeNotice.ar], ['xx', authoritativeNotice.en]]) {
      setLang(code);
      const t = termsGateText();
      for (const k of keys.filter((k) => k !== 'note')) assert.equal(t[k], en[k], `${code}.${k}`);
      assert.equal(t.note, note, code);
    }
  } finally {
    setLang('en');
  }
});

test('the help names BACK among the controls that clean the work and among the ways back', () => {
  const steps = (doc) => doc.sections[2][1];
  const safety = (doc) => doc.sections[7][1];
  const cases = [
    // [language, BACK as the steps section names it, the controls named as cleaning the work]
    ['en', 'BACK', ['PANIC', 'Exit', 'Start over', 'Back']],
    ['rs', 'Nazad', ['PANIC', 'izlaz', 'novi početak', 'Nazad']],
    // Derived from English: the same wording.
    ['de', 'BACK', ['PANIC', 'Exit', 'Start over', 'Back']],
    ['ar', 'BACK', ['PANIC', 'Exit', 'Start over', 'Back']],
  ];
  for (const [code, back, others] of cases) {
    const doc = page.helpDocs[code];
    assert.ok(steps(doc).includes(back), `${code}: the section on the mode choice names ${back}`);
    const cleaners = safety(doc).split(/[.;]/)[0];
    for (const name of others) assert.ok(cleaners.includes(name), `${code}: "${cleaners}" names ${name}`);
  }
});

test('the install guide covers the installed package and the source checkout', () => {
  const cases = [
    ['en', [/\.deb\b/, /desktop's menu/, /\btarvo\b/, /scripts\/run/, /official Tarvo APK/, /unknown sources/]],
    ['rs', [/\.deb\b/, /meniju/, /\btarvo\b/, /scripts\/run/, /zvanični Tarvo APK/, /nepoznatim izvorima/]],
    ['de', [/\.deb\b/, /desktop's menu/, /\btarvo\b/, /scripts\/run/, /official Tarvo APK/, /unknown sources/]],
  ];
  for (const [code, wanted] of cases) {
    const install = page.installDocs[code].sections[1][1];
    for (const re of wanted) assert.match(install, re, code);
    assert.match(page.installDocs[code].sections[2][1], /scripts\/run/, `${code}: first start from either`);
  }
});

// The terms gate in the real page: when it shows, its rules, the stored acceptance record and
// records that must not count. Every page gets a fresh browser context, so local storage starts
// empty unless a test seeds it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startHarness } from './harness.mjs';

const VERSION = 'TARVO_TERMS_2026_07_03_V2';
const KEY = 'tarvo_terms_acceptance';
const record = (fields) => JSON.stringify({ version: VERSION, accepted: true, language: 'en', acceptedAt: '2026-07-03T10:00:00.000Z', ...fields });

let h;
before(async () => {
  h = await startHarness();
});
after(() => h.stop());

function readGate(p) {
  return p.page.evaluate(() => {
    const gate = document.getElementById('terms-gate');
    const text = (id) => document.getElementById(id).textContent;
    return {
      shown: gate.classList.contains('show'),
      visible: getComputedStyle(gate).display !== 'none',
      dir: gate.getAttribute('dir'),
      title: text('terms-gate-title'),
      text: text('terms-gate-text'),
      accept: text('terms-accept-label'),
      note: text('terms-gate-note'),
      view: gate.querySelector('[data-action="view-terms"]').textContent,
      button: gate.querySelector('[data-action="accept-terms"]').textContent,
      checked: document.getElementById('terms-accept-check').checked,
    };
  });
}

// A press on an action swallows every click of the next 450 ms; a plain control pressed right
// after one (the alert's OK) needs that time to pass, as it does for a person.
const pastClickGuard = (p) => p.page.waitForTimeout(500);

const stored = (p) => p.page.evaluate((k) => localStorage.getItem(k), KEY);
const alertText = (p) =>
  p.page.evaluate(() => {
    const box = document.getElementById('app-alert');
    return getComputedStyle(box).display === 'none' ? null : document.getElementById('app-alert-text').textContent;
  });

function setLanguage(p, code) {
  return p.page.evaluate((c) => {
    const select = document.querySelector('.start-lang-select');
    select.value = c;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }, code);
}

const ENGLISH = {
  title: 'TERMS OF USE',
  text:
    'Before using Tarvo, accept the Terms of Use and Privacy Policy.\n\n' +
    'Tarvo is for lawful privacy, safer storage and controlled sharing. It is not authorized for criminal ' +
    'activity, unlawful concealment, illegal content, unauthorized access or misuse.',
  accept: 'I have read and accept the Terms of Use and Privacy Policy.',
  note: 'English is the authoritative language. You can view the full Terms before accepting.',
  view: 'VIEW TERMS',
  button: 'ACCEPT',
};

describe('first start', () => {
  test('the gate covers step 1 in English; tick and ACCEPT store the record; a restart shows no gate', async () => {
    const p = await h.openPage();
    await p.page.waitForSelector('#terms-gate.show');
    const gate = await readGate(p);
    assert.deepEqual(
      { title: gate.title, text: gate.text, accept: gate.accept, note: gate.note, view: gate.view, button: gate.button },
      ENGLISH,
    );
    assert.equal(gate.visible, true);
    assert.equal(gate.dir, 'ltr');
    assert.equal(gate.checked, false);
    const covered = await p.page.evaluate(() => {
      const r = document.getElementById('btn-start').getBoundingClientRect();
      return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2).closest('#terms-gate') !== null;
    });
    assert.ok(covered, 'START lies under the gate');
    assert.equal(await stored(p), null);

    // ACCEPT without the tick: the alert, and nothing else.
    await p.page.click('#terms-gate [data-action="accept-terms"]');
    assert.equal(await alertText(p), 'Please tick the checkbox to accept the Terms.');
    await pastClickGuard(p);
    await p.page.click('#app-alert-actions button');
    assert.equal(await alertText(p), null);
    assert.equal((await readGate(p)).shown, true);
    assert.equal((await readGate(p)).checked, false);
    assert.equal(await stored(p), null);

    // Escape never dismisses it.
    await p.page.keyboard.press('Escape');
    assert.equal((await readGate(p)).shown, true);

    const t0 = Date.now();
    await p.page.check('#terms-accept-check');
    await p.page.click('#terms-gate [data-action="accept-terms"]');
    await p.page.waitForSelector('#terms-gate:not(.show)', { state: 'attached' });
    const t1 = Date.now();
    assert.equal(await p.page.evaluate(() => getComputedStyle(document.getElementById('terms-gate')).display), 'none');
    const raw = await stored(p);
    const saved = JSON.parse(raw);
    assert.deepEqual(Object.keys(saved), ['version', 'accepted', 'language', 'acceptedAt']);
    assert.equal(saved.version, VERSION);
    assert.equal(saved.accepted, true);
    assert.equal(saved.language, 'en');
    assert.match(saved.acceptedAt, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    const at = Date.parse(saved.acceptedAt);
    assert.ok(at >= t0 - 1000 && at <= t1 + 1000, 'acceptance time is now');

    await p.reload();
    await p.page.waitForFunction(() => typeof hasAcceptedTerms === 'function');
    assert.equal((await readGate(p)).shown, false, 'no gate after a restart');
    assert.equal(await stored(p), raw, 'the record is left as it was');
    await p.page.fill('#p', 'pw');
    await p.page.click('#btn-start');
    await p.page.waitForSelector('.app-container.desktop-dashboard-active');
    assert.equal((await readGate(p)).shown, false, 'START goes on to the mode step');
    assert.deepEqual(p.errors, []);
    await p.close();
  });
});

describe('stored records', () => {
  const cases = [
    ['the current version, accepted', record({}), false],
    ['extra keys are not looked at', record({ note: 'x', language: 42 }), false],
    ['accepted as the text "true"', record({ accepted: 'true' }), true],
    ['accepted false', record({ accepted: false }), true],
    ['an older terms version', record({ version: 'TARVO_TERMS_2025_01_01_V1' }), true],
    ['the version in other letter case', record({ version: VERSION.toLowerCase() }), true],
    ['no version', JSON.stringify({ accepted: true }), true],
    ['not JSON', '{"version": "TARVO_TERMS_2026_07_03_V2", "accepted": tr', true],
    ['JSON null', 'null', true],
    ['a JSON text', JSON.stringify(VERSION), true],
    ['a JSON number', '1', true],
    ['a JSON list', JSON.stringify([VERSION, true]), true],
    ['an empty text', '', true],
  ];
  for (const [name, raw, gateShown] of cases) {
    test(`${name}: ${gateShown ? 'gate' : 'no gate'}, start-up intact`, async () => {
      const p = await h.openPage({ storage: { [KEY]: raw } });
      await p.page.waitForFunction(() => typeof hasAcceptedTerms === 'function');
      assert.equal((await readGate(p)).shown, gateShown);
      assert.equal(await p.page.evaluate(() => document.getElementById('step-1').classList.contains('active')), true);
      assert.equal(await stored(p), raw, 'reading never rewrites the record');
      assert.deepEqual(p.errors, []);
      await p.close();
    });
  }

  test('accepting over an older version replaces the record with the current one', async () => {
    const p = await h.openPage({ storage: { [KEY]: record({ version: 'TARVO_TERMS_2025_01_01_V1', language: 'de' }) } });
    await p.page.waitForSelector('#terms-gate.show');
    await p.page.check('#terms-accept-check');
    await p.page.click('#terms-gate [data-action="accept-terms"]');
    await p.page.waitForSelector('#terms-gate:not(.show)', { state: 'attached' });
    const saved = JSON.parse(await stored(p));
    assert.equal(saved.version, VERSION);
    assert.equal(saved.language, 'en');
    await p.close();
  });

  test('local storage that cannot be read counts as no acceptance', async () => {
    const p = await h.openPage({
      storage: { [KEY]: record({}) },
      init: () => {
        Storage.prototype.getItem = () => {
          throw new DOMException('denied', 'SecurityError');
        };
      },
    });
    await p.page.waitForFunction(() => typeof hasAcceptedTerms === 'function');
    assert.equal((await readGate(p)).shown, true);
    assert.deepEqual(p.errors, []);
    await p.close();
  });
});

describe('gate rules', () => {
  test('storage that refuses the record: the gate closes now, START shows it again with the tick cleared', async () => {
    const p = await h.openPage({
      init: () => {
        Storage.prototype.setItem = () => {
          throw new DOMException('full', 'QuotaExceededError');
        };
      },
    });
    await p.page.waitForSelector('#terms-gate.show');
    await p.page.check('#terms-accept-check');
    await p.page.click('#terms-gate [data-action="accept-terms"]');
    await p.page.waitForSelector('#terms-gate:not(.show)', { state: 'attached' });
    assert.equal(await stored(p), null);

    await p.page.fill('#p', 'pw');
    await p.page.click('#btn-start');
    const gate = await readGate(p);
    assert.equal(gate.shown, true);
    assert.equal(gate.checked, false, 'a new showing clears the tick');
    assert.equal(await p.page.evaluate(() => document.getElementById('step-1').classList.contains('active')), true);
    assert.equal(await p.page.inputValue('#p'), 'pw', 'START neither moves nor wipes');
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test('gate texts per language, redrawn on a language change; the record notes the language', async () => {
    const p = await h.openPage();
    await p.page.waitForSelector('#terms-gate.show');
    const english = await readGate(p);

    await setLanguage(p, 'de');
    let gate = await readGate(p);
    assert.deepEqual(
      { ...gate, note: undefined, dir: undefined },
      { ...english, note: undefined, dir: undefined },
      'the English texts',
    );
    assert.equal(gate.note, 'Maßgebliche Sprache: Englisch. Übersetzungen dienen der besseren Nutzung.');
    assert.equal(gate.dir, 'ltr');

    await setLanguage(p, 'ar');
    gate = await readGate(p);
    assert.equal(gate.dir, 'rtl');
    assert.equal(gate.title, 'TERMS OF USE');
    assert.equal(gate.note, await p.page.evaluate(() => authoritativeNotice.ar));

    await setLanguage(p, 'rs');
    gate = await readGate(p);
    assert.equal(gate.dir, 'ltr');
    assert.equal(gate.title, 'USLOVI KORIŠĆENJA');
    assert.match(gate.text, /^Prije korišćenja Tarvo aplikacije prihvatite Uslove korišćenja i Privacy Policy\.\n\nTarvo je za zakonitu/);
    assert.equal(gate.note, 'Mjerodavna verzija jezika je engleski. Puni tekst Uslova možete otvoriti prije prihvatanja.');
    assert.equal(gate.view, 'OTVORI USLOVE');
    assert.equal(gate.button, 'PRIHVATAM');
    assert.notEqual(gate.accept, english.accept);

    await p.page.click('#terms-gate [data-action="accept-terms"]');
    assert.equal(await alertText(p), 'Označite polje da prihvatite Uslove.');
    await pastClickGuard(p);
    await p.page.click('#app-alert-actions button');

    await p.page.check('#terms-accept-check');
    await p.page.click('#terms-gate [data-action="accept-terms"]');
    await p.page.waitForSelector('#terms-gate:not(.show)', { state: 'attached' });
    assert.equal(JSON.parse(await stored(p)).language, 'rs');
    assert.deepEqual(p.errors, []);
    await p.close();
  });
});

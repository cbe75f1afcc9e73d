// Document tables and the document viewer (#help-modal).

// A whole word: no letter, digit or underscore, of any script, right before or after it.
const GUIDE_OFFLINE_FIRST_RE = /offline-first/giu;
const GUIDE_OFFLINE_RE = /(?<![\p{L}\p{N}_])offline(?![\p{L}\p{N}_])/giu;
const GUIDE_ONLINE_RE = /(?<![\p{L}\p{N}_])online(?![\p{L}\p{N}_])/giu;

// The language's phrases in place of the words offline and online; English is left alone.
const localizeGuideText = (text, lang) => {
  if (text === undefined || text === null || text === '') return '';
  const source = String(text);
  const code = lang === undefined ? currentLang() : lang;
  if (code === 'en') return source;
  const pair = guideWordPairs[code];
  if (!pair) return source;
  // Replacer functions, so that the phrases go in literally.
  return source
    .replace(GUIDE_OFFLINE_FIRST_RE, () => pair.offline)
    .replace(GUIDE_OFFLINE_RE, () => pair.offline)
    .replace(GUIDE_ONLINE_RE, () => pair.online);
};

const GUIDE_NOTICE_TITLE = { en: 'Authoritative language', rs: 'Mjerodavni jezik' };

function guideWithNotice(doc, code) {
  return {
    title: doc.title,
    intro: doc.intro,
    sections: [[GUIDE_NOTICE_TITLE[code], authoritativeNotice[code]], ...doc.sections.map((s) => [s[0], s[1]])],
  };
}

// A language without documents of its own: the English document, swapped for the language,
// with the language's notice as the body of the first section.
function deriveGuideDoc(englishDoc, code, title) {
  const sections = englishDoc.sections.map(([sectionTitle, body]) => [
    localizeGuideText(sectionTitle, code),
    localizeGuideText(body, code),
  ]);
  sections[0] = [sections[0][0], authoritativeNotice[code] || authoritativeNotice.en];
  return { title, intro: localizeGuideText(englishDoc.intro, code), sections };
}

function buildGuideTable(kind) {
  const english = guideWithNotice(guideDocsEn[kind], 'en');
  const table = { en: english, rs: guideWithNotice(guideDocsRs[kind], 'rs') };
  for (const code of Object.keys(authoritativeNotice)) {
    if (table[code]) continue;
    const title = kind === 'about' ? (aboutCopy[code] && aboutCopy[code].title) || 'ABOUT TARVO' : english.title;
    table[code] = deriveGuideDoc(english, code, title);
  }
  return table;
}

window.helpDocs = buildGuideTable('help');
window.installDocs = buildGuideTable('install');
window.aboutDocs = buildGuideTable('about');
window.termsDocs = buildGuideTable('terms');
window.privacyDocs = buildGuideTable('privacy');

// The document the viewer shows: a document table, or "about", "terms" or "privacy" once one of
// those has been drawn through its own function (the language change redraws by this).
let activeGuideSource = helpDocs;

function renderGuide(table) {
  activeGuideSource = table;
  const lang = currentLang();
  const doc = table && (table[lang] || table.en);
  const titleEl = document.getElementById('help-title');
  const introEl = document.getElementById('help-intro');
  const sectionsEl = document.getElementById('help-sections');
  if (!doc || !titleEl || !introEl || !sectionsEl) return;
  const modal = document.getElementById('help-modal');
  if (modal) modal.setAttribute('dir', lang === 'ar' ? 'rtl' : 'ltr');
  titleEl.textContent = localizeGuideText(doc.title, lang);
  introEl.textContent = localizeGuideText(doc.intro, lang);
  const nodes = doc.sections.map(([sectionTitle, body]) => {
    const section = document.createElement('div');
    section.className = 'help-section';
    const head = document.createElement('div');
    head.className = 'help-section-title';
    head.textContent = localizeGuideText(sectionTitle, lang);
    const text = document.createElement('div');
    text.className = 'help-section-body';
    text.textContent = localizeGuideText(body, lang);
    section.append(head, text);
    return section;
  });
  sectionsEl.replaceChildren(...nodes);
}

function renderHelp() {
  renderGuide(helpDocs);
}

function renderAbout() {
  renderGuide(aboutDocs);
  activeGuideSource = 'about';
}

function renderTerms() {
  renderGuide(termsDocs);
  activeGuideSource = 'terms';
}

function renderPrivacy() {
  renderGuide(privacyDocs);
  activeGuideSource = 'privacy';
}

// Every document opens at its top: the panel would otherwise keep the scroll position of the
// document it showed before, with the new title and notice out of view.
function showGuideModal() {
  const modal = document.getElementById('help-modal');
  if (!modal) return;
  modal.classList.add('show');
  const panel = modal.querySelector('.help-panel');
  if (panel) panel.scrollTop = 0;
}

function openHelpModal() {
  renderHelp();
  showGuideModal();
}

function openInstallGuideModal() {
  renderGuide(installDocs);
  showGuideModal();
}

function openAboutModal() {
  renderAbout();
  showGuideModal();
}

function openTermsModal() {
  renderTerms();
  showGuideModal();
}

function openPrivacyModal() {
  renderPrivacy();
  showGuideModal();
}

function closeHelpModal() {
  const modal = document.getElementById('help-modal');
  if (modal) modal.classList.remove('show');
}

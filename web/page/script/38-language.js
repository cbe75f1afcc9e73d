// Applying a language to the whole page. The language itself is the selects' value, which
// the caller has set already.

function hasText(table, key) {
  return Object.prototype.hasOwnProperty.call(table, key) && typeof table[key] === 'string' && table[key] !== '';
}

function redrawOpenDocument() {
  const viewer = document.getElementById('help-modal');
  if (!viewer || !viewer.classList.contains('show')) return;
  if (activeGuideSource === 'about') renderAbout();
  else if (activeGuideSource === 'terms') renderTerms();
  else if (activeGuideSource === 'privacy') renderPrivacy();
  else renderGuide(activeGuideSource || helpDocs);
}

function changeLanguage(code) {
  const tables = window.i18n || {};
  // Only this one language's table: a key it lacks keeps the caption already shown.
  const table = (Object.prototype.hasOwnProperty.call(tables, code) && tables[code]) || tables.en || {};
  document.querySelectorAll('[data-lang]').forEach((el) => {
    const key = el.getAttribute('data-lang');
    if (hasText(table, key)) el.textContent = table[key];
  });
  document.querySelectorAll('[data-placeholder]').forEach((el) => {
    const key = el.getAttribute('data-placeholder');
    if (hasText(table, key)) el.setAttribute('placeholder', table[key]);
  });
  updateProcessButton();
  updateDesktopFixedLabels();
  applyRamOptions();
  refreshDynamicLabels();
  renderAppMenu();
  redrawOpenDocument();
  const gate = document.getElementById('terms-gate');
  if (gate && gate.classList.contains('show')) refreshTermsGate();
}

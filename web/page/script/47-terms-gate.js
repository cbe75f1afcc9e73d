// Terms gate (#terms-gate). The acceptance record is the only thing the page keeps across starts.

const TERMS_VERSION = 'TARVO_TERMS_2026_07_03_V2';
const TERMS_ACCEPT_KEY = 'tarvo_terms_acceptance';

// Only a record of this very version that says accepted (the boolean, not the text) counts;
// anything unreadable counts as no acceptance, so a damaged record never stops the page.
function hasAcceptedTerms() {
  try {
    const raw = window.localStorage.getItem(TERMS_ACCEPT_KEY);
    const record = JSON.parse(raw === null ? 'null' : raw);
    return (
      record !== null && typeof record === 'object' && record.version === TERMS_VERSION && record.accepted === true
    );
  } catch {
    return false;
  }
}

const termsGateText = () => {
  const lang = currentLang();
  if (lang === 'en' || lang === 'rs') return { ...termsGateCopy[lang] };
  const english = termsGateCopy.en;
  const texts = {};
  for (const key of ['title', 'text', 'accept', 'view', 'button', 'required']) {
    texts[key] = localizeGuideText(english[key], lang);
  }
  texts.note = authoritativeNotice[lang] || authoritativeNotice.en;
  return texts;
};

function refreshTermsGate() {
  const texts = termsGateText();
  const gate = document.getElementById('terms-gate');
  if (gate) gate.setAttribute('dir', currentLang() === 'ar' ? 'rtl' : 'ltr');
  const fill = (id, value) => {
    const el = document.getElementById(id);
    if (el) el.textContent = value;
  };
  fill('terms-gate-title', texts.title);
  fill('terms-gate-text', texts.text);
  fill('terms-accept-label', texts.accept);
  fill('terms-gate-note', texts.note);
  if (!gate) return;
  for (const btn of gate.querySelectorAll('button[data-action="view-terms"]')) btn.textContent = texts.view;
  for (const btn of gate.querySelectorAll('button[data-action="accept-terms"]')) btn.textContent = texts.button;
}

function showTermsGate() {
  refreshTermsGate();
  const gate = document.getElementById('terms-gate');
  if (gate) gate.classList.add('show');
  const check = document.getElementById('terms-accept-check');
  if (check) check.checked = false;
}

async function acceptTerms() {
  const texts = termsGateText();
  const check = document.getElementById('terms-accept-check');
  if (!check || !check.checked) {
    await appAlert(texts.required);
    return;
  }
  try {
    const record = {
      version: TERMS_VERSION,
      accepted: true,
      language: currentLang(),
      acceptedAt: new Date().toISOString(),
    };
    window.localStorage.setItem(TERMS_ACCEPT_KEY, JSON.stringify(record));
  } catch {
    // Storage that refuses the record: the gate still closes now and asks again at the next start.
  }
  const gate = document.getElementById('terms-gate');
  if (gate) gate.classList.remove('show');
}

// Steps, the chosen mode and the process button. The current step is not kept in a
// variable: it is the step page (and dot) that carries the class "active".

function nav(n) {
  const step = Number(n);
  const pass = document.getElementById('p');
  if (step === 2 && (!pass || pass.value === '')) return appAlert(trMsg('auth_required'));

  closeGallery();
  const container = document.querySelector('.app-container');
  if (container) container.classList.toggle('desktop-dashboard-active', step > 1);
  document.querySelectorAll('.step-page').forEach((page, i) => page.classList.toggle('active', i + 1 === step));
  document.querySelectorAll('.dot').forEach((dot, i) => dot.classList.toggle('active', i + 1 === step));
  if (step === 2 && !session.mode) updateProcessButton();

  syncDesktopTextOutput();
  syncDesktopFilePanel();
  updateDesktopModeLock();
  updateDesktopModeCards();
  updateDesktopFixedLabels();
  return undefined;
}

// Choosing a card always starts from an empty session, also for the mode already chosen.
function setMode(m) {
  clearWorkingMemory({ keepPass: true, targetStep: 2 });
  session.mode = m;
  const input = document.getElementById('step-3');
  if (input) input.classList.toggle('decrypt-only', m === 'decrypt');
  updateProcessButton();
  nav(3);
  updateDesktopModeLock();
  updateDesktopModeCards();
}

function updateProcessButton() {
  updateDesktopModeCards();
  updateDesktopFixedLabels();
  const button = document.getElementById('btn-process-main');
  const title = document.getElementById('mode-brief-title');
  const text = document.getElementById('mode-brief-text');

  if (!session.mode && isDesktopDashboard()) {
    // Marked but never disabled: it stays focusable, and the action ignores it.
    if (button) {
      button.textContent = uiText('select_mode');
      button.classList.add('desktop-mode-pending');
      button.disabled = false;
      button.setAttribute('aria-disabled', 'true');
    }
    if (title) title.textContent = '';
    if (text) text.textContent = '';
    updateDesktopModeLock();
    return;
  }

  const unlock = session.mode === 'decrypt';
  if (button) {
    button.classList.remove('desktop-mode-pending');
    button.removeAttribute('aria-disabled');
    button.disabled = false;
    button.textContent = uiText(unlock ? 'unlock_data' : 'lock_data');
  }
  if (title) title.textContent = uiText(unlock ? 'unlock_mode' : 'lock_mode');
  if (text) text.textContent = uiText(unlock ? 'unlock_brief' : 'lock_brief');
  updateDesktopModeLock();
}

function updateDesktopModeCards() {
  document.querySelectorAll('#step-2 .mode-card').forEach((card) => {
    const action = card.getAttribute('data-action');
    const active =
      (session.mode === 'encrypt' && action === 'mode-encrypt') ||
      (session.mode === 'decrypt' && action === 'mode-decrypt');
    card.classList.toggle('mode-active', active);
    card.classList.toggle('mode-inactive', Boolean(session.mode) && !active);
  });
}

// These labels stay English in every language.
function updateDesktopFixedLabels() {
  const folder = document.getElementById('btn-dl-all');
  if (folder) {
    folder.setAttribute('data-save-label', 'OPEN FOLDER');
    folder.setAttribute('aria-label', 'Open folder');
    folder.setAttribute('title', 'Open folder');
  }
  document.querySelectorAll('.desktop-file-section-title').forEach((heading) => {
    if (heading.textContent.trim() !== '') heading.textContent = uiText('output_files');
  });
}

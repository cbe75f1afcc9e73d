// The one action table and its dispatcher. Every button of the page carries a data-action
// value; the dispatcher runs the value's entry once per press, at the release.

// Presses within this time after a dispatched release produce a click that is swallowed.
const CLICK_SUPPRESS_MS = 450;
const TAP_GLOW_MS = 320;
// The native dialog must open from a click, so these run on the click alone.
const CLICK_ONLY_ACTIONS = new Set(['attach-file', 'attach-photo', 'attach-video']);

let suppressNextClickUntil = 0;

// The moment the event happened, in milliseconds since 1970. A busy page can hand the click
// to us long after the release that produced it; the event's own time stamp keeps the pair
// together where the time of handling would not.
function eventTime(event) {
  const origin = typeof performance === 'object' && performance ? performance.timeOrigin : NaN;
  const stamp = event && event.timeStamp;
  if (Number.isFinite(origin) && Number.isFinite(stamp) && stamp > 0) return origin + stamp;
  return Date.now();
}

function dashboardWithoutMode() {
  return isDesktopDashboard() && !session.mode;
}

function dataNumber(el, name) {
  const value = el.getAttribute(name);
  return Number(value === null ? '0' : value);
}

function runHeldHandler(id, event) {
  const button = document.getElementById(id);
  const handler = button && button.onclick;
  if (typeof handler === 'function') return handler.call(button, event);
  return undefined;
}

async function openOutputFolderAction() {
  try {
    await nativeOpenOutputFolder();
  } catch (err) {
    await appAlert(trMsg('error', { detail: await errorDetail(err) }));
  }
}

const uiActions = {
  'panic-lock': () => panicLock(),
  'toggle-menu': (el, event) => toggleAppMenu(event),
  'open-help': () => runMenuAction(openHelpModal),
  'open-install': () => runMenuAction(openInstallGuideModal),
  'open-ram': () => runMenuAction(() => toggleRamModal()),
  'lock-app': () => runMenuAction(() => lockApp(false)),
  'open-terms': () => runMenuAction(openTermsModal),
  'open-privacy': () => runMenuAction(openPrivacyModal),
  'open-about': () => runMenuAction(openAboutModal),
  'view-terms': () => openTermsModal(),
  'accept-terms': () => acceptTerms(),
  'set-ram': (el) => setRam(dataNumber(el, 'data-ram-mb')),
  start: () => (hasAcceptedTerms() ? goToModeGate() : showTermsGate()),
  'mode-encrypt': () => setMode('encrypt'),
  'mode-decrypt': () => setMode('decrypt'),
  'reset-session': () => resetSystem(),
  'attach-file': () => (dashboardWithoutMode() ? undefined : pickAppFile('file')),
  'attach-photo': () => pickAppFile('photo'),
  'attach-video': () => pickAppFile('video'),
  process: () => (dashboardWithoutMode() ? undefined : process()),
  'back-to-mode': () => goToModeGate(),
  'copy-text': () => copyText(),
  'share-text': () => shareText(),
  'paste-text': () => (dashboardWithoutMode() ? undefined : pasteText()),
  'open-output-folder': () => openOutputFolderAction(),
  'open-report-text': () => openDesktopReportText(),
  'new-session': () => newSession(false),
  'close-gallery': () => closeGallery(),
  'gallery-prev': () => galleryMove(-1),
  'gallery-next': () => galleryMove(1),
  'gallery-jump': (el) => setGalleryIndex(dataNumber(el, 'data-index')),
  'share-gallery-file': (el, event) => runHeldHandler('btn-share-file', event),
  'delete-gallery-file': (el, event) => runHeldHandler('btn-delete', event),
  'file-card-share': (el) => shareFileCard(el.getAttribute('data-source'), el.getAttribute('data-index')),
  'file-card-delete': (el) => deleteFileCard(el.getAttribute('data-source'), el.getAttribute('data-index')),
  'close-help': () => closeHelpModal(),
  'open-gallery': (el) => openGallery(dataNumber(el, 'data-index'), el.getAttribute('data-source') === 'file-ui'),
};

function replayTapGlow(card) {
  card.classList.remove('tap-glow');
  void card.offsetWidth; // a fresh layout restarts the animation
  card.classList.add('tap-glow');
  setTimeout(() => card.classList.remove('tap-glow'), TAP_GLOW_MS);
}

function runAction(event) {
  const now = eventTime(event);
  if (event.type === 'click' && now < suppressNextClickUntil) {
    event.preventDefault();
    event.stopImmediatePropagation();
    return;
  }
  const target = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
  if (!target) return;
  // Form fields handle their own presses.
  if (target.closest('input, textarea, select, option')) return;
  const el = target.closest('[data-action]');
  if (!el) return;
  const action = el.getAttribute('data-action');
  if (!Object.prototype.hasOwnProperty.call(uiActions, action)) return;
  const clickOnly = CLICK_ONLY_ACTIONS.has(action);
  if (clickOnly && event.type === 'pointerup') return;
  if (event.type === 'pointerup') suppressNextClickUntil = now + CLICK_SUPPRESS_MS;
  if (!clickOnly) event.preventDefault();
  event.stopImmediatePropagation();
  if (el.classList.contains('mode-card')) replayTapGlow(el);
  uiActions[action](el, event);
}

function inputIdForKind(kind) {
  if (kind === 'photo') return 'photo-in';
  if (kind === 'video') return 'video-in';
  return 'file-in';
}

function failureText(err) {
  if (err && typeof err === 'object' && 'message' in err) return String(err.message);
  return String(err);
}

// A cancelled dialog says nothing; any other failure is told on the dashboard. Either way
// the pick ends there: the desktop window has no second picker to fall back to.
async function pickAppFile(kind) {
  try {
    if (await desktopPickFiles(kind)) return;
  } catch (err) {
    if (failureText(err) === 'CANCEL') return;
    console.warn('Desktop file picker failed', err);
    if (isDesktopDashboard()) await appAlert(trMsg('error', { detail: await errorDetail(err) }));
    return;
  }
  // No shell interface at all: the web view's own file chooser.
  const input = document.getElementById(inputIdForKind(kind));
  if (input) input.click();
}

function bindUiActions() {
  const pass = document.getElementById('p');
  if (pass) {
    pass.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter') return;
      event.preventDefault();
      goToModeGate();
    });
  }

  document.addEventListener('pointerup', runAction, true);
  document.addEventListener('click', runAction, true);

  document.querySelectorAll('.lang-select, .start-lang-select').forEach((select) => {
    select.addEventListener('change', () => {
      const code = select.value;
      syncLanguageSelects(code);
      changeLanguage(code);
    });
  });
  syncLanguageSelects();
  ensureDesktopLanguageShell();

  // The viewer's panic button acts on the press, before anything else sees it.
  const panic = document.getElementById('gallery-panic');
  if (panic) {
    panic.addEventListener(
      'pointerdown',
      (event) => {
        event.preventDefault();
        event.stopImmediatePropagation();
        panicLock();
      },
      true,
    );
  }

  for (const id of ['file-in', 'photo-in', 'video-in']) {
    const input = document.getElementById(id);
    if (input) input.addEventListener('change', () => handleInputFiles(input));
  }
}

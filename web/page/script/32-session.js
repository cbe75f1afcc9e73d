// The working session: one record in memory, replaced as a whole on every wipe. It never
// holds the password (that lives only in the password field) and is never stored.

// What a wipe keeps when the old record has no limit at all.
const WIPE_FALLBACK_RAM_LIMIT = 500 * MIB;

function createEmptySession(overrides = {}) {
  return {
    mode: '',
    files: [],
    largeFiles: [],
    processedFiles: [],
    results: [],
    auditLog: [],
    activityLog: [],
    urls: [],
    ramLimit: 2048 * MIB,
    ramManual: false,
    deviceProfile: defaultDeviceProfile,
    reportGenerated: false,
    lastReport: null,
    textResultSaved: false,
    algoTime: '0s',
    ...overrides,
  };
}

// A property of the page's global object: code that resumes after a wipe reads the new record.
var session = createEmptySession();

function emptyField(id) {
  const field = document.getElementById(id);
  if (field) field.value = '';
}

function resetFolderButton() {
  const button = document.getElementById('btn-dl-all');
  if (!button) return;
  button.classList.remove('downloaded');
  const icon = document.createElement('span');
  icon.className = 'folder-icon';
  icon.setAttribute('aria-hidden', 'true');
  button.replaceChildren(icon);
}

// The wipe runs start to end without waiting, so no page code ever sees half a session. It
// stays on the page side: native jobs, their token maps and written files are not touched.
function clearWorkingMemory(options = {}) {
  const keepPass = Boolean(options.keepPass);
  const targetStep = options.targetStep === undefined ? 1 : options.targetStep;
  const notifyKey = options.notifyKey;

  closeGallery();
  for (const url of Array.isArray(session.urls) ? session.urls : []) {
    try {
      URL.revokeObjectURL(url);
    } catch {
      // an address that cannot be released is simply dropped
    }
  }
  if (window.__tarvoLoaderTimer) clearInterval(window.__tarvoLoaderTimer);
  window.__tarvoLoaderTimer = null;
  // A host's temporary files go with the session; a host that cannot clear them must not stop
  // the wipe, whether it throws or rejects.
  try {
    Promise.resolve(nativeClearTemp()).catch(() => {});
  } catch {
    // nothing to clear, or nothing that can be cleared
  }

  const old = session || {};
  const ramLimit = Number(old.ramLimit) || WIPE_FALLBACK_RAM_LIMIT;
  const ramManual = Boolean(old.ramManual);
  const deviceProfile = old.deviceProfile || defaultDeviceProfile;
  const notices = notifyKey ? [trMsg(notifyKey)] : [];
  session = createEmptySession({ ramLimit, ramManual, deviceProfile, activityLog: notices });

  if (!keepPass) emptyField('p');
  emptyField('msg');
  emptyField('out');
  resetFolderButton();
  if (document.getElementById('file-ui')) renderUI('file-ui', session.files);
  if (document.getElementById('res-ui')) renderUI('res-ui', session.results);
  renderResultLog();
  updateRamStatus();
  nav(targetStep);
}

function goToModeGate() {
  clearWorkingMemory({ keepPass: true, targetStep: 2 });
}

function returnToPassphrase(wipe) {
  if (wipe) {
    clearWorkingMemory({ targetStep: 1, notifyKey: 'panic_cleared' });
    return;
  }
  // LOCK APP: the work stays in memory behind step 1 until the next START wipes it.
  emptyField('p');
  nav(1);
}

function lockApp(wipe) {
  returnToPassphrase(wipe);
}

function panicLock() {
  lockApp(true);
}

async function resetSystem() {
  const yes = await appConfirm(trMsg('terminate'));
  if (yes) clearWorkingMemory({ targetStep: 1, notifyKey: 'session_cleaned' });
}

function newSession(toPassword) {
  clearWorkingMemory({
    keepPass: !toPassword,
    targetStep: toPassword ? 1 : 2,
    notifyKey: 'session_cleaned',
  });
}

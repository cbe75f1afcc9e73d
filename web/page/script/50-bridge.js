// Bridge to the native commands. No other page code touches the shell's
// script interface: every command goes through one wrapper here, and a
// command's rejection reaches the caller as the command's own text.

var desktopLargeListenerReady = false;

const LARGE_FILE_PROGRESS_EVENT = 'tarvo_large_file_progress';

function tarvoShell() {
  return window.__TARVO_SHELL__ || null;
}

// Looked up at every call: the shell may inject its interface late, and an
// older shell only offers the ipc namespace.
function shellInvoke() {
  const shell = tarvoShell();
  if (!shell) return null;
  if (shell.core && typeof shell.core.invoke === 'function') return shell.core.invoke.bind(shell.core);
  if (shell.ipc && typeof shell.ipc.invoke === 'function') return shell.ipc.invoke.bind(shell.ipc);
  return null;
}

function hasDesktopLargeFileMode() {
  const agent = (navigator && navigator.userAgent) || '';
  return shellInvoke() !== null && !/android/i.test(agent);
}

function hasNativeLargeFileMode() {
  return hasDesktopLargeFileMode();
}

function ensureDesktopLargeFileListener() {
  if (desktopLargeListenerReady) return;
  const shell = tarvoShell();
  const events = shell && shell.event;
  if (!events || typeof events.listen !== 'function') return;
  desktopLargeListenerReady = true;
  const onEvent = (event) => {
    const payload = event && event.payload != null ? event.payload : {};
    if (typeof window.__tarvoLargeFileProgress === 'function') window.__tarvoLargeFileProgress(payload);
  };
  // Not awaited. A refused registration would leave every later job without
  // progress or end events and the loader up for good, so it clears the flag
  // and the next pick or job start asks again.
  const giveUp = (err) => {
    desktopLargeListenerReady = false;
    console.warn('Progress listener was not registered', err);
  };
  try {
    Promise.resolve(events.listen(LARGE_FILE_PROGRESS_EVENT, onEvent)).catch(giveUp);
  } catch (err) {
    giveUp(err);
  }
}

function pickedTokenRecord(record) {
  const size = Number(record.size);
  return {
    token: record.token,
    name: record.name,
    type: record.mime ? String(record.mime) : 'application/octet-stream',
    size: record.size != null && Number.isFinite(size) ? size : 0,
    thumbnail: record.thumbnail != null ? record.thumbnail : '',
  };
}

async function desktopPickFiles(kind = 'file') {
  if (!hasDesktopLargeFileMode()) return false;
  ensureDesktopLargeFileListener();
  const answer = await shellInvoke()('pick_desktop_files', { kind });
  if (!Array.isArray(answer) || answer.length === 0) return true;
  for (const record of answer) {
    // Records without a token would belong to a browser-file intake, which
    // this page does not have: the native picker always sends tokens.
    if (!record || !record.nativeLarge || !record.token) continue;
    await window.__tarvoLargeFilePicked(pickedTokenRecord(record));
  }
  return true;
}

async function nativePickLargeFile(kind = 'file') {
  await desktopPickFiles(kind);
}

async function processNativeLargeFile(token, password, mode) {
  ensureDesktopLargeFileListener();
  const invoke = shellInvoke();
  if (!invoke) throw new Error('DESKTOP_LARGE_FILE_UNAVAILABLE');
  return invoke('process_desktop_large_file', { token, password, mode });
}

async function desktopSaveFile(name, bytes, category = 'text') {
  if (!hasDesktopLargeFileMode()) return false;
  const args = {
    name: cleanName(name ? name : 'Tarvo_file'),
    bytes: bytes ? Array.from(bytes) : [],
    category,
  };
  // The answered path is not needed: the result log names the requested file.
  await shellInvoke()('save_desktop_file', args);
  return true;
}

async function nativeSaveTextFile(name, text, category = 'text') {
  const value = text == null ? '' : String(text);
  const bytes = new TextEncoder().encode(value);
  if (await desktopSaveFile(name ? name : 'Tarvo_message.txt', bytes, category)) return;
  throw new Error('ANDROID_SAVE_UNAVAILABLE');
}

function tokenArgument(token) {
  return token == null ? '' : String(token);
}

async function nativeOpenSavedOutput(token) {
  if (!hasDesktopLargeFileMode()) throw new Error('OPEN_UNAVAILABLE');
  await shellInvoke()('open_desktop_saved_output', { token: tokenArgument(token) });
}

async function nativeOpenLargeInput(token) {
  if (!hasDesktopLargeFileMode()) throw new Error('OPEN_UNAVAILABLE');
  await shellInvoke()('open_desktop_large_input', { token: tokenArgument(token) });
}

async function nativeOpenOutputFolder() {
  if (!hasDesktopLargeFileMode()) throw new Error('OPEN_FOLDER_UNAVAILABLE');
  const category = session.mode === 'decrypt' ? 'decrypted' : 'encrypted';
  await shellInvoke()('open_desktop_output_folder', { category });
}

// The desktop keeps no temporary files of its own.
function nativeClearTemp() {}

// There is no mobile host on the desktop: these fail at once, so the share
// functions below fall through to the web view's share interface.
function nativeShareText(text) {
  return Promise.reject(new Error('ANDROID_SHARE_UNAVAILABLE'));
}

function nativeShareTextFile(name, text) {
  return Promise.reject(new Error('ANDROID_SHARE_UNAVAILABLE'));
}

function nativeShareSavedOutput(token) {
  throw new Error('ANDROID_SHARE_UNAVAILABLE');
}

async function shareTextBestEffort(text) {
  const value = text == null ? '' : String(text);
  if (!value) throw new Error('SHARE_EMPTY');
  let hostError;
  try {
    await nativeShareText(value);
    return;
  } catch (err) {
    hostError = err;
  }
  if (typeof navigator.share === 'function') {
    await navigator.share({ text: value });
    return;
  }
  throw hostError;
}

async function shareTextFileBestEffort(name, text) {
  const fileName = cleanName(name ? name : 'Tarvo_message.txt');
  const value = text == null ? '' : String(text);
  let hostError;
  try {
    await nativeShareTextFile(fileName, value);
    return;
  } catch (err) {
    hostError = err;
  }
  if (typeof navigator.share === 'function' && typeof navigator.canShare === 'function') {
    const file = new File([value], fileName, { type: 'text/plain' });
    if (navigator.canShare({ files: [file] })) {
      await navigator.share({ files: [file], title: fileName });
      return;
    }
  }
  if (typeof navigator.share === 'function') {
    await navigator.share({ title: fileName, text: value });
    return;
  }
  throw hostError;
}

// The hidden browser file inputs are a fall-back of web pages; in the desktop
// window every file comes through the native picker, and file contents never
// enter the page, so a file arriving here is not taken in.
async function handleInputFiles(input) {
  if (input && 'value' in input) input.value = '';
}

// End-of-run saves of the text result and the report, the result log, and
// the clipboard and share actions of the input and output steps.

const TEXT_RESULT_NAME = 'TARVO_TEXT_RESULT.txt';
const RESULT_LOG_KEEP = 10;
const RESULT_LOG_SHOW = 6;

function resultTextValue() {
  const out = document.getElementById('out');
  return out && out.value ? out.value : '';
}

// Each artefact is saved at most once per run; a failure stops here and
// leaves its flag false.
async function autoSaveSessionArtifacts() {
  const text = resultTextValue();
  if (text && !session.textResultSaved) {
    await nativeSaveTextFile(TEXT_RESULT_NAME, text, 'text');
    session.textResultSaved = true;
    pushResultLog('saved_one', { file: TEXT_RESULT_NAME });
  }
  await generateReport({ silent: true, askShare: false });
}

// Always called silently and without a share prompt.
async function generateReport(options) {
  const report = await ensureSessionReport();
  if (!session.reportGenerated) {
    await nativeSaveTextFile(report.name, report.text, 'reports');
    session.reportGenerated = true;
    pushResultLog('report_saved', { file: report.name });
  }
  return report;
}

function pushResultLog(key, vars = {}) {
  const text = trMsg(key, vars);
  if (!Array.isArray(session.activityLog)) session.activityLog = [];
  session.activityLog.push(text);
  if (session.activityLog.length > RESULT_LOG_KEEP) {
    session.activityLog.splice(0, session.activityLog.length - RESULT_LOG_KEEP);
  }
  renderResultLog();
  return text;
}

function renderResultLog() {
  const log = document.getElementById('result-log');
  if (!log) return;
  const entries = Array.isArray(session.activityLog) ? session.activityLog : [];
  log.textContent = entries.slice(-RESULT_LOG_SHOW).join('\n');
}

function setSaveAllLocked(locked) {
  const button = document.getElementById('btn-dl-all');
  if (!button) return;
  const on = Boolean(locked);
  button.classList.toggle('downloaded', on);
  button.disabled = on;
  button.setAttribute('aria-disabled', on ? 'true' : 'false');
}

async function copyText() {
  const out = document.getElementById('out');
  const text = resultTextValue();
  try {
    if (!navigator.clipboard || typeof navigator.clipboard.writeText !== 'function') {
      throw new Error('CLIPBOARD_UNAVAILABLE');
    }
    await navigator.clipboard.writeText(text);
  } catch (err) {
    // The legacy copy command copies the selection, so select the result.
    if (!out) return;
    out.select();
    try {
      document.execCommand('copy');
    } catch (copyErr) {
      // Nothing more to try; copy shows no message.
    }
  }
}

async function pasteText() {
  const msg = document.getElementById('msg');
  if (!msg) return;
  try {
    const clip = navigator.clipboard;
    const read = clip && typeof clip.readText === 'function' ? await clip.readText() : '';
    const text = read == null ? '' : String(read);
    if (!text) return;
    const value = msg.value;
    const start = typeof msg.selectionStart === 'number' ? msg.selectionStart : value.length;
    const end = typeof msg.selectionEnd === 'number' ? msg.selectionEnd : value.length;
    msg.value = value.slice(0, start) + text + value.slice(end);
    const caret = start + text.length;
    msg.setSelectionRange(caret, caret);
    msg.focus();
    updateRamStatus();
  } catch (err) {
    appAlert(trMsg('error', { detail: await errorDetail(err) }));
  }
}

async function shareText() {
  const text = resultTextValue();
  try {
    if (text) {
      await shareTextBestEffort(text);
      return;
    }
    const first = Array.isArray(session.results) ? session.results[0] : null;
    if (first && first.nativeSaved && first.nativeOutputToken) {
      nativeShareSavedOutput(first.nativeOutputToken);
      return;
    }
  } catch (err) {
    appAlert(trMsg('share_failed'));
    return;
  }
  await shareReport(true);
}

// Never rejects: a failure is told in the alert box and not passed on.
async function shareReport(silent = false) {
  try {
    const report = await ensureSessionReport();
    await shareTextFileBestEffort(report.name, report.text);
    const line = pushResultLog('report_shared');
    if (!silent) appAlert(line);
  } catch (err) {
    appAlert(trMsg('error', { detail: await errorDetail(err) }));
  }
}

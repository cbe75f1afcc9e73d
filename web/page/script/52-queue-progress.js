// Files held by the back end: one page record per picked file, one job at a
// time during a run, progress events turned into the loader's percentage and
// into one result record per written output.
//
// Events are not matched to jobs: a job's first events (even its "done") may
// arrive before its start has answered, so every event counts for whatever
// run the session holds when it arrives.

var __tarvoSoftProgressTimer = null;

const SOFT_PROGRESS_TICK_MS = 260;
const SOFT_PROGRESS_CAP = 85;
const WIPED_RUN_STEP_DELAY_MS = 900;

function finiteOrZero(value) {
  const n = Number(value);
  return value != null && Number.isFinite(n) ? n : 0;
}

function stopSoftProgress() {
  if (__tarvoSoftProgressTimer) clearInterval(__tarvoSoftProgressTimer);
  __tarvoSoftProgressTimer = null;
}

function runElapsedText() {
  return typeof session.largeStart === 'number' ? elapsedText(session.largeStart) : '0s';
}

async function __tarvoLargeFilePicked(record) {
  try {
    const picked = record || {};
    const name = picked.name ? String(picked.name) : 'large_file';
    const item = {
      nativeLarge: true,
      token: picked.token,
      name,
      type: picked.type ? String(picked.type) : 'application/octet-stream',
      size: finiteOrZero(picked.size),
      thumbnail: picked.thumbnail != null ? picked.thumbnail : '',
      // Nothing looks into the file: in UNLOCK mode it counts as a package
      // until its job reads it.
      tarvoKind: session.mode === 'decrypt' ? 'tarvo-package' : detectFileKindFromName(name),
    };
    session.files = [...(Array.isArray(session.files) ? session.files : []), item];
    if (Array.isArray(session.largeFiles)) session.largeFiles.push(item);
    renderUI('file-ui', session.files);
    updateRamStatus();
  } catch (err) {
    console.error(err);
    await showPipelineError(err);
  }
}

// Percentages are worked out on whole numbers so that a true half rounds up.
function runFileCount() {
  const total = finiteOrZero(session.mixedFileTotal);
  if (total > 0) return total;
  const queued = Array.isArray(session.mixedFileQueue) ? session.mixedFileQueue.length : 0;
  return Math.max(1, queued);
}

function paintSoftProgress(estimate) {
  const e = Math.min(100, Math.max(0, estimate));
  const done = finiteOrZero(session.mixedFileDone);
  const pct = Math.min(99, Math.round((done * 100 + e) / runFileCount()));
  setLoaderStatus(`${uiText('loader_msg')} ${pct}%`);
}

async function __tarvoProcessNextMixedFile() {
  showRunLoader();
  const queue = Array.isArray(session.mixedFileQueue) ? session.mixedFileQueue : [];
  if (queue.length === 0) {
    await __tarvoFinishMixedFileQueue();
    return;
  }
  const entry = queue.shift();
  // Each job gets the password the field holds when that file starts.
  const passField = document.getElementById('p');
  const password = passField ? passField.value : '';

  stopSoftProgress();
  let estimate = 1;
  paintSoftProgress(estimate);
  __tarvoSoftProgressTimer = setInterval(() => {
    estimate = Math.min(SOFT_PROGRESS_CAP, estimate + (estimate < 30 ? 4 : 2));
    paintSoftProgress(estimate);
  }, SOFT_PROGRESS_TICK_MS);

  // The job is followed through its events alone; its id is only kept in the session.
  const jobId = await processNativeLargeFile(entry.token, password, session.mode || 'encrypt');
  session.largeJobId = jobId == null ? '' : String(jobId);
}

function abandonQueue() {
  stopSoftProgress();
  stopLoaderAnimation();
  hideRunLoader();
}

async function __tarvoLargeFileProgress(payload) {
  try {
    const data = payload || {};
    const processed = finiteOrZero(data.processed);
    const total = finiteOrZero(data.total);
    const filePct = total > 0 ? Math.min(100, Math.round((processed * 100) / total)) : 0;
    const n = Math.max(1, finiteOrZero(session.mixedFileTotal));
    const done = finiteOrZero(session.mixedFileDone);
    const overall = Math.min(100, Math.round((done * 100 + filePct) / n));

    showRunLoader();
    setLoaderStatus(`${data.message ? data.message : 'Processing'} ${overall}%`);

    if (data.state === 'done') {
      await handleJobDone(data);
    } else if (data.state === 'error' || data.state === 'cancelled') {
      abandonQueue();
      appAlert(trMsg('error', { detail: data.message ? data.message : 'Processing failed' }));
    }
  } catch (err) {
    console.error(err);
    abandonQueue();
    appAlert(trMsg('error', { detail: await errorDetail(err) }));
  }
}

async function handleJobDone(data) {
  stopSoftProgress();
  // The digit field stands still from the first finished file on.
  stopLoaderAnimation();
  const item = {
    name: data.outputName ? String(data.outputName) : 'Tarvo_file',
    type: data.outputType ? String(data.outputType) : 'text/plain',
    size: finiteOrZero(data.total),
    nativeSaved: true,
    nativeOutputToken: data.outputToken ? String(data.outputToken) : '',
    thumbnail: data.thumbnail != null ? data.thumbnail : '',
  };
  session.results = [...(Array.isArray(session.results) ? session.results : []), item];
  appendAuditLine(auditLine('FILE', item.name));
  session.mixedFileDone = finiteOrZero(session.mixedFileDone) + 1;
  session.algoTime = runElapsedText();
  renderUI('res-ui', session.results);
  updateRamStatus();

  if (Array.isArray(session.mixedFileQueue)) {
    try {
      await __tarvoProcessNextMixedFile();
    } catch (err) {
      console.error(err);
      abandonQueue();
      appAlert(trMsg('error', { detail: await errorDetail(err) }));
    }
    return;
  }

  // The session was wiped while this job ran: its output still gets saved
  // artefacts and the output step, but no completion alert.
  try {
    await autoSaveSessionArtifacts();
  } catch (err) {
    pushResultLog('error', { detail: await errorDetail(err) });
  }
  setTimeout(() => {
    hideRunLoader();
    nav(4);
  }, WIPED_RUN_STEP_DELAY_MS);
}

async function __tarvoFinishMixedFileQueue() {
  try {
    session.algoTime = runElapsedText();
    if (session.mode === 'decrypt') session.files = [];
    renderUI('res-ui', session.results);
    renderUI('file-ui', session.files);
    updateRamStatus();

    // The loader stays up while the text result and the report are saved.
    try {
      await autoSaveSessionArtifacts();
      await ensureSessionReport();
      updateDesktopReportLink();
    } catch (err) {
      pushResultLog('error', { detail: await errorDetail(err) });
    }

    hideRunLoader();
    nav(4);
    const count = Array.isArray(session.results) ? session.results.length : 0;
    if (count > 0) setTimeout(() => appAlert(desktopCompleteText(count)), 0);
  } catch (err) {
    console.error(err);
    hideRunLoader();
  }
}

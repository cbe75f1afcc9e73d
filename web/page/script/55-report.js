// The session report of the current run: built once per run from the session
// by the report module, kept in session.lastReport.

const SESSION_REPORT_NAME = 'TARVO_VEXO_REPORT.txt';

let reportCorePromise = null;

// Loaded on first use and kept for the page's lifetime; a failed load stays
// failed, so every later build answers the same rejection.
function getReportCore() {
  if (!reportCorePromise) reportCorePromise = import(`./src/core/report-builder.mjs?v=${APP_VERSION}`);
  return reportCorePromise;
}

async function buildSessionReport() {
  const core = await getReportCore();
  const generatedAt = new Date();
  const out = document.getElementById('out');
  const processed = Array.isArray(session.processedFiles) ? session.processedFiles : [];
  const text = core.buildReport({
    mode: session.mode || '',
    appVersion: APP_VERSION,
    language: pipelineLang(),
    platform: typeof isM !== 'undefined' && isM ? 'Mobile WebView/Browser' : 'Desktop Browser',
    deviceProfile: session.deviceProfile,
    inputFiles: processed,
    outputFiles: Array.isArray(session.results) ? session.results : [],
    textProcessed: Boolean(out && out.value),
    batchMode: processed.length > 1,
    algoTime: session.algoTime,
    ramLimitBytes: session.ramLimit,
    auditLog: Array.isArray(session.auditLog) ? session.auditLog : [],
    generatedAt,
  });
  return { name: SESSION_REPORT_NAME, text };
}

async function ensureSessionReport() {
  if (session.lastReport) return session.lastReport;
  const report = await buildSessionReport();
  session.lastReport = report;
  return report;
}

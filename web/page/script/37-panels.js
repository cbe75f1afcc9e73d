// The desktop dashboard's panels, recomputed from the session whenever they are asked:
// the input lock without a mode, the text mirror, the output panel and the report view.

function isDesktopDashboard() {
  const container = document.querySelector('.app-container');
  return Boolean(container) && container.classList.contains('desktop-dashboard-active');
}

function desktopCompleteText(count) {
  const n = Number(count) || 0;
  const text = uiText(n > 1 ? 'process_complete_count' : 'process_complete');
  return text.replace('{count}', () => String(n));
}

function updateDesktopReportLink() {
  const link = document.getElementById('desktop-report-link');
  if (!link) return;
  const report = session.lastReport;
  link.classList.toggle('show', Boolean(report) && isDesktopDashboard());
  link.textContent = 'REPORT';
  link.title = report ? `${uiText('open_report')}: ${report.name}` : '';
}

async function openDesktopReportText() {
  const report = await ensureSessionReport();
  if (!report) return;
  session.lastReport = report;
  updateDesktopReportLink();

  const lightbox = document.getElementById('lightbox');
  const area = document.getElementById('lb-content-area');
  if (!lightbox || !area) return;
  stopMediaIn(lightbox);
  const tempUrl = lightbox.dataset.tempUrl;
  if (tempUrl) {
    try {
      URL.revokeObjectURL(tempUrl);
    } catch {
      // nothing left to release
    }
    delete lightbox.dataset.tempUrl;
  }
  // No list item is shown, so previous, next and the strip have nothing to act on.
  galleryState = null;

  lightbox.style.display = 'flex';
  area.style.cursor = 'default';
  area.onclick = null;
  area.ontouchstart = null;
  area.ontouchend = null;
  const preview = document.createElement('pre');
  preview.className = 'desktop-report-preview';
  preview.textContent = String(report.text == null ? '' : report.text);
  area.replaceChildren(preview);

  const counter = document.getElementById('lb-counter');
  if (counter) counter.textContent = String(report.name == null ? '' : report.name);
  const strip = document.getElementById('lb-thumb-strip');
  if (strip) strip.replaceChildren();
  for (const id of ['lb-prev', 'lb-next']) {
    const arrow = document.getElementById(id);
    if (arrow) arrow.disabled = true;
  }
  const share = document.getElementById('btn-share-file');
  if (share) {
    share.style.display = 'block';
    share.onclick = () => shareReport(true);
  }
  const del = document.getElementById('btn-delete');
  if (del) del.style.display = 'none';
}

// The copies keep every attribute and no handler: a press on one acts through the
// dispatcher exactly like a press on the card it copies.
function appendDesktopFileSection(panel, title, source) {
  if (!source || source.children.length === 0) return false;
  const heading = document.createElement('div');
  heading.className = 'desktop-file-section-title';
  heading.textContent = title;
  panel.append(heading);
  for (const child of source.children) panel.append(child.cloneNode(true));
  return true;
}

function syncDesktopFilePanel() {
  const panel = document.getElementById('desktop-file-panel');
  const empty = document.getElementById('desktop-file-empty');
  if (!panel || !empty) return;
  panel.replaceChildren();
  const hasOutput = appendDesktopFileSection(panel, uiText('output_files'), document.getElementById('res-ui'));
  empty.style.display = hasOutput ? 'none' : 'flex';
  empty.textContent = uiText('no_files_selected');
  updateDesktopReportLink();
  updateDesktopFixedLabels();
}

function updateDesktopModeLock() {
  const locked = isDesktopDashboard() && !session.mode;
  const msg = document.getElementById('msg');
  if (msg) {
    msg.readOnly = locked;
    msg.classList.toggle('desktop-mode-locked', locked);
    const wrap = msg.closest('.msg-wrap');
    if (wrap) wrap.classList.toggle('desktop-mode-locked-wrap', locked);
  }
  const attach = document.getElementById('btn-attach');
  if (attach) attach.disabled = locked;
  const button = document.getElementById('btn-process-main');
  if (button) {
    button.disabled = false;
    button.classList.toggle('desktop-mode-pending', locked);
    button.setAttribute('aria-disabled', locked ? 'true' : 'false');
  }
}

// On the dashboard the output field is hidden; the message field shows the result instead.
function syncDesktopTextOutput() {
  const out = document.getElementById('out');
  const msg = document.getElementById('msg');
  const hasResultText = Boolean(out) && out.value !== '' && isDesktopDashboard();
  if (hasResultText && msg) msg.value = out.value;
  const wrap = msg ? msg.closest('.msg-wrap') : document.querySelector('.msg-wrap');
  if (wrap) wrap.classList.toggle('desktop-has-result-text', hasResultText);
}

// Card grids of the input list (#file-ui) and the result list (#res-ui).
// Cards carry their whole behaviour in data attributes and have no handlers
// of their own, so the dashboard's copies of them behave like the originals.

const CARD_SVG_NS = 'http://www.w3.org/2000/svg';

const FILE_TYPE_BY_EXTENSION = {
  jpg: 'image', jpeg: 'image', png: 'image', gif: 'image', webp: 'image',
  mp4: 'video', webm: 'video', ogg: 'video', mov: 'video', m4v: 'video', avi: 'video', mkv: 'video',
  pdf: 'pdf',
};

const FILE_ACTION_ICON_PATHS = {
  share: ['M4 12v7a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-7', 'M16 6l-4-4-4 4', 'M12 2v13'],
  bin: ['M3 6h18', 'M8 6V4h8v2', 'M19 6l-1 15H6L5 6', 'M10 11v6', 'M14 11v6'],
};

function cardRecordName(record) {
  return record && record.name != null ? String(record.name) : '';
}

// The text after the last dot, or the whole name when it has none.
function textAfterLastDot(name) {
  const text = name == null ? '' : String(name);
  const dot = text.lastIndexOf('.');
  return dot < 0 ? text : text.slice(dot + 1);
}

function getFileType(name) {
  return FILE_TYPE_BY_EXTENSION[textAfterLastDot(name).toLowerCase()] || 'file';
}

function compactFileName(name, max = 20) {
  const safe = cleanName(name ? name : 'Tarvo_file');
  if (safe.length <= max) return safe;
  const dot = safe.lastIndexOf('.');
  const ext = dot > 0 ? safe.slice(dot) : '';
  const base = dot > 0 ? safe.slice(0, dot) : safe;
  const keep = Math.max(8, max - ext.length - 3);
  return `${base.slice(0, keep)}...${ext}`.toUpperCase();
}

// Built as nodes: the page never parses markup.
function fileActionIcon(type) {
  const svg = document.createElementNS(CARD_SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  for (const d of FILE_ACTION_ICON_PATHS[type === 'share' ? 'share' : 'bin']) {
    const path = document.createElementNS(CARD_SVG_NS, 'path');
    path.setAttribute('d', d);
    svg.appendChild(path);
  }
  return svg;
}

function listForSource(source) {
  const list = source === 'file-ui' ? session.files : session.results;
  return Array.isArray(list) ? list : [];
}

function cardPlaceholderText(id, name) {
  const ext = textAfterLastDot(name);
  if (id === 'res-ui') return ext.slice(0, 6).toUpperCase() || 'FILE';
  const kind = getFileType(name);
  if (kind === 'video') return '▶';
  if (kind === 'pdf') return 'PDF';
  return ext.toUpperCase() || 'FILE';
}

function cardButton(kind, id, idx) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = `f-action ${kind}`;
  button.dataset.action = kind === 'share' ? 'file-card-share' : 'file-card-delete';
  button.dataset.source = id;
  button.dataset.index = String(idx);
  button.dataset.labelLang = kind === 'share' ? 'file_share' : 'delete';
  button.appendChild(fileActionIcon(kind));
  return button;
}

function buildFileCard(id, record, idx) {
  const name = cardRecordName(record);
  const card = document.createElement('div');
  card.className = `f-card type-${getFileType(name)}`;
  card.dataset.action = 'open-gallery';
  card.dataset.index = String(idx);
  card.dataset.source = id;

  const thumb = document.createElement('div');
  thumb.className = 'f-thumb';
  const placeholder = document.createElement('div');
  placeholder.className = 'neon-placeholder';
  placeholder.textContent = cardPlaceholderText(id, name);
  thumb.appendChild(placeholder);

  const info = document.createElement('div');
  info.className = 'f-info';
  info.title = cleanName(name);
  info.textContent = compactFileName(name);

  const actions = document.createElement('div');
  actions.className = id === 'res-ui' ? 'f-actions result' : 'f-actions';
  if (id === 'res-ui') actions.appendChild(cardButton('share', id, idx));
  actions.appendChild(cardButton('delete', id, idx));

  card.append(thumb, info, actions);
  return card;
}

function cardLabelTable() {
  const tables = typeof i18n === 'object' && i18n ? i18n : {};
  return tables[pipelineLang()] || tables.en || {};
}

function applyCardLabels(grid) {
  const table = cardLabelTable();
  grid.querySelectorAll('[data-lang]').forEach((el) => {
    const text = table[el.dataset.lang];
    if (text) el.textContent = text;
  });
  grid.querySelectorAll('[data-label-lang]').forEach((el) => {
    const key = el.dataset.labelLang;
    const text = table[key] ? table[key] : key;
    el.setAttribute('aria-label', text);
    el.setAttribute('title', text);
  });
}

function renderUI(id, list) {
  const grid = document.getElementById(id);
  if (grid) {
    grid.replaceChildren();
    (Array.isArray(list) ? list : []).forEach((record, idx) => grid.appendChild(buildFileCard(id, record, idx)));
    applyCardLabels(grid);
  }
  if (typeof syncDesktopFilePanel === 'function') syncDesktopFilePanel();
}

// A position from a data attribute: empty or missing is the first card;
// anything that is not a whole number names no card.
function cardPosition(index) {
  if (index === undefined || index === null || index === '') return 0;
  const n = Number(index);
  return Number.isInteger(n) ? n : -1;
}

async function shareFileCard(source, index) {
  const record = listForSource(source)[cardPosition(index)];
  if (!record) return;
  try {
    if (record.nativeSaved && record.nativeOutputToken) {
      nativeShareSavedOutput(record.nativeOutputToken);
      return;
    }
    appAlert(trMsg('share_unavailable'));
  } catch (err) {
    appAlert(trMsg('share_failed'));
  }
}

function deleteFileCard(source, index) {
  const list = listForSource(source);
  const idx = cardPosition(index);
  if (idx < 0 || idx >= list.length) return;
  list.splice(idx, 1);
  renderUI(source, list);
  updateRamStatus();
  if (galleryState && galleryState.isPre === (source === 'file-ui')) {
    if (list.length === 0) closeGallery();
    else setGalleryIndex(Math.min(galleryState.index, list.length - 1));
  }
}

// The gallery viewer: one record of a card list at a time in the lightbox.
// It never previews contents; pressing the card opens the file itself with
// its default program through the back end.

var galleryState = null;

const SWIPE_MIN_PX = 44;

function galleryList() {
  if (!galleryState) return [];
  return listForSource(galleryState.isPre ? 'file-ui' : 'res-ui');
}

function clampGalleryIndex(position, length) {
  const n = Math.trunc(Number(position));
  const index = Number.isFinite(n) ? n : 0;
  return Math.min(Math.max(index, 0), Math.max(length - 1, 0));
}

function stopMediaIn(root) {
  const scope = root || document;
  scope.querySelectorAll('video, audio').forEach((media) => {
    try {
      media.pause();
      media.currentTime = 0;
      media.removeAttribute('src');
      media.load();
    } catch (err) {
      // A media element that cannot be stopped is left as it is.
    }
  });
}

function firstTouchX(event) {
  const touch = event && event.changedTouches && event.changedTouches[0];
  return touch ? touch.clientX : undefined;
}

// Listeners rather than handler properties: a web view without touch support
// exposes no ontouch* properties, yet still delivers touch events.
let galleryTouchHandlers = null;

function bindGallerySwipe(area) {
  unbindGallerySwipe();
  const start = (event) => {
    if (galleryState) galleryState.touchX = firstTouchX(event) || 0;
  };
  const end = (event) => {
    if (!galleryState) return;
    const from = galleryState.touchX;
    const to = firstTouchX(event) || from;
    const delta = to - from;
    if (Math.abs(delta) > SWIPE_MIN_PX) galleryMove(delta < 0 ? 1 : -1);
  };
  area.addEventListener('touchstart', start, { passive: true });
  area.addEventListener('touchend', end, { passive: true });
  galleryTouchHandlers = { area, start, end };
}

function unbindGallerySwipe() {
  if (!galleryTouchHandlers) return;
  const { area, start, end } = galleryTouchHandlers;
  area.removeEventListener('touchstart', start);
  area.removeEventListener('touchend', end);
  galleryTouchHandlers = null;
}

async function openGallery(position, isPre) {
  closeGallery();
  const list = listForSource(isPre ? 'file-ui' : 'res-ui');
  if (list.length === 0) return;
  const lightbox = document.getElementById('lightbox');
  const area = document.getElementById('lb-content-area');
  if (!lightbox || !area) return;
  galleryState = { isPre: Boolean(isPre), index: clampGalleryIndex(position, list.length), touchX: 0 };
  lightbox.style.display = 'flex';
  bindGallerySwipe(area);
  await setGalleryIndex(galleryState.index);
}

function stripLabel(name) {
  if (name.startsWith('enc_')) return 'LOCK';
  const kind = getFileType(name);
  if (kind === 'video') return '▶';
  if (kind === 'pdf') return 'PDF';
  return textAfterLastDot(name).slice(0, 4).toUpperCase() || 'FILE';
}

function buildStripButton(record, idx, active) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = active ? 'lb-thumb-item active' : 'lb-thumb-item';
  button.dataset.action = 'gallery-jump';
  button.dataset.index = String(idx);
  button.textContent = stripLabel(cardRecordName(record));
  return button;
}

function buildGalleryFileCard(record) {
  const name = cardRecordName(record);
  const card = document.createElement('div');
  card.className = 'lb-file-card';
  const ext = document.createElement('div');
  ext.className = 'lb-file-ext';
  ext.textContent = cleanName(textAfterLastDot(name) || 'FILE').slice(0, 6);
  const title = document.createElement('div');
  title.className = 'lb-file-name';
  title.textContent = cleanName(name || 'Tarvo_file');
  const meta = document.createElement('div');
  meta.className = 'lb-file-meta';
  meta.textContent = formatBytes(record && record.size != null ? record.size : 0);
  card.append(ext, title, meta);
  return card;
}

// The open command is not awaited by the viewer; a refusal is still told,
// as the folder button tells its own.
function openRecordWithSystem(open, token) {
  open(token).catch(async (err) => {
    console.error(err);
    appAlert(trMsg('error', { detail: await errorDetail(err) }));
  });
}

function deleteShownRecord() {
  if (!galleryState) return;
  const isPre = galleryState.isPre;
  const list = galleryList();
  const index = galleryState.index;
  if (index < list.length) list.splice(index, 1);
  renderUI(isPre ? 'file-ui' : 'res-ui', list);
  updateRamStatus();
  if (list.length === 0) closeGallery();
  else setGalleryIndex(Math.min(index, list.length - 1));
}

async function setGalleryIndex(position) {
  if (!galleryState) return;
  const list = galleryList();
  if (list.length === 0) {
    closeGallery();
    return;
  }
  const index = clampGalleryIndex(position, list.length);
  galleryState.index = index;
  const record = list[index];

  const lightbox = document.getElementById('lightbox');
  const area = document.getElementById('lb-content-area');
  const counter = document.getElementById('lb-counter');
  const prev = document.getElementById('lb-prev');
  const next = document.getElementById('lb-next');
  const strip = document.getElementById('lb-thumb-strip');
  const share = document.getElementById('btn-share-file');
  const del = document.getElementById('btn-delete');
  if (!lightbox || !area) return;

  stopMediaIn(lightbox);
  area.style.cursor = 'default';
  area.onclick = null;
  if (counter) counter.textContent = `${index + 1} / ${list.length}`;
  if (prev) prev.disabled = index === 0;
  if (next) next.disabled = index === list.length - 1;
  if (del) del.style.display = '';

  if (strip) {
    strip.replaceChildren(...list.map((item, idx) => buildStripButton(item, idx, idx === index)));
    const active = strip.querySelector('.lb-thumb-item.active');
    if (active && typeof active.scrollIntoView === 'function') {
      active.scrollIntoView({ behavior: 'smooth', inline: 'center', block: 'nearest' });
    }
  }

  area.replaceChildren(buildGalleryFileCard(record));

  if (record && record.nativeSaved && record.nativeOutputToken) {
    const token = record.nativeOutputToken;
    area.style.cursor = 'pointer';
    area.onclick = () => openRecordWithSystem(nativeOpenSavedOutput, token);
  } else if (record && record.nativeLarge && record.token) {
    const token = record.token;
    area.style.cursor = 'pointer';
    area.onclick = () => openRecordWithSystem(nativeOpenLargeInput, token);
  }

  // The desktop has no share target for a record; only the report view
  // shows this button, and nothing of it may leak into the viewer.
  if (share) share.style.display = 'none';
  if (del) del.onclick = deleteShownRecord;
}

function galleryMove(step) {
  if (!galleryState) return;
  setGalleryIndex(galleryState.index + Number(step));
}

function closeGallery() {
  const lightbox = document.getElementById('lightbox');
  const area = document.getElementById('lb-content-area');
  if (!lightbox || !area) return;
  stopMediaIn(lightbox);
  area.replaceChildren();
  unbindGallerySwipe();
  const strip = document.getElementById('lb-thumb-strip');
  if (strip) strip.replaceChildren();
  const tempUrl = lightbox.dataset.tempUrl;
  if (tempUrl) {
    try {
      URL.revokeObjectURL(tempUrl);
    } catch (err) {
      // Nothing to release.
    }
    delete lightbox.dataset.tempUrl;
  }
  galleryState = null;
  lightbox.style.display = 'none';
}

// Memory guard: the device profile behind the AUTO limit, the limit in force, the footer
// indicator and sizes, and the estimate a run is weighed against before it starts.

const MEMORY_RESERVE_BYTES = 80 * MIB;
const LARGE_FILE_MODE_THRESHOLD_BYTES = 10 * MIB;
const RAM_MIN_MB = 1024;
// A limit chosen by hand may go up to 4 GB even where the device profile says less.
const RAM_MANUAL_CEILING_MB = 4096;
const RAM_MODAL_CLOSE_DELAY_MS = 300;

const defaultDeviceProfile = Object.freeze({
  label: 'DEVICE',
  isAndroid: false,
  isWebView: false,
  memoryGb: 4,
  cores: 4,
  quotaMb: 0,
  maxRamMb: 2048,
});

const FILE_KIND_BY_ENDING = {
  image: ['jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp'],
  video: ['mp4', 'webm', 'mov', 'avi', 'mkv'],
  audio: ['mp3', 'wav', 'm4a', 'ogg'],
  archive: ['zip', 'rar', '7z', 'tar', 'gz', 'tgz', 'bz2', 'xz', 'iso', 'apk'],
  pdf: ['pdf'],
  text: ['txt', 'json', 'csv', 'md'],
};

// Work estimate: bytes of work per input byte and a fixed base in MiB. Opening a package
// costs the same whatever it holds; kinds without a row of their own take the last one.
const PACKAGE_WORK = [2.8, 12];
const WORK_BY_KIND = {
  text: [4.2, 12],
  image: [3.8, 18],
  video: [2.6, 16],
  pdf: [4.3, 24],
};
const OTHER_WORK = [4.0, 20];
const EMPTY_FILE_WORK_BYTES = 12 * MIB;

function hintNumber(value, fallback) {
  const n = Number(value);
  return value != null && Number.isFinite(n) && n > 0 ? n : fallback;
}

async function storageQuotaMb() {
  try {
    const storage = window.navigator && navigator.storage;
    if (!storage || typeof storage.estimate !== 'function') return 0;
    const estimate = await storage.estimate();
    const quota = Number(estimate && estimate.quota);
    return Number.isFinite(quota) && quota > 0 ? Math.floor(quota / 1024 / 1024) : 0;
  } catch {
    return 0;
  }
}

async function detectDeviceProfile() {
  const nav = window.navigator || {};
  const ua = String(nav.userAgent || '');
  const memoryGb = hintNumber(nav.deviceMemory, 4);
  const cores = hintNumber(nav.hardwareConcurrency, 4);
  const quotaMb = await storageQuotaMb();
  const isAndroid = /android/i.test(ua);
  const isWebView = isAndroid && (/\bwv\b/i.test(ua) || /\bVersion\/\d+(?:\.\d+)*.*Chrome/i.test(ua));

  // The processor rule comes first: four logical processors make a LOW device.
  let maxRamMb = memoryGb <= 2 || cores <= 4 ? 1024 : memoryGb <= 6 ? 2048 : 4096;
  if (isAndroid && isWebView) maxRamMb = Math.min(maxRamMb, 2048);
  if (quotaMb > 0) maxRamMb = Math.min(maxRamMb, Math.max(RAM_MIN_MB, Math.floor(quotaMb * 0.2)));

  const tier = maxRamMb <= 1024 ? 'LOW' : maxRamMb <= 2048 ? 'MID' : 'HIGH';
  return {
    label: `${isAndroid ? 'ANDROID' : 'DEVICE'} ${tier}`,
    isAndroid,
    isWebView,
    memoryGb,
    cores,
    quotaMb,
    maxRamMb,
  };
}

function sessionDeviceProfile() {
  return (session && session.deviceProfile) || defaultDeviceProfile;
}

function manualRamCeilingMb(profile) {
  return Math.max(profile.maxRamMb, RAM_MANUAL_CEILING_MB);
}

async function nuvik_auto_ram() {
  let profile;
  try {
    profile = await detectDeviceProfile();
  } catch {
    profile = defaultDeviceProfile;
  }
  session.deviceProfile = profile;
  applyRamOptions();
  if (session.ramManual) setRam(Math.round(Number(session.ramLimit) / MIB), 'manual');
  else setRam(-1, 'auto');
}

function ramOptionValue(option) {
  return Number(option.getAttribute('data-ram-mb') || '0');
}

function applyRamOptions() {
  const ceiling = manualRamCeilingMb(sessionDeviceProfile());
  document.querySelectorAll('.ram-option').forEach((option) => {
    const mb = ramOptionValue(option);
    option.style.display = mb < 0 || mb <= ceiling ? 'block' : 'none';
  });
}

function ramIndicatorText(auto, limitMb) {
  let value = 'AUTO';
  if (!auto) value = limitMb >= 1024 ? `${limitMb / 1024}GB` : `${limitMb}MB`;
  return `${uiText('ui_guard')}: ${value}`;
}

function writeRamIndicator(text) {
  const indicator = document.getElementById('ram-indicator');
  if (indicator) indicator.textContent = text;
}

function isRamModalShown() {
  const modal = document.getElementById('ram-modal');
  return Boolean(modal) && modal.style.display === 'block';
}

function setRam(mb, source = 'manual') {
  const profile = sessionDeviceProfile();
  const asked = Number.isFinite(Number(mb)) ? Number(mb) : 0;
  const auto = asked < 0 || source === 'auto';
  const requested = auto ? profile.maxRamMb : asked;
  const highest = auto ? profile.maxRamMb : manualRamCeilingMb(profile);
  const limitMb = Math.min(Math.max(RAM_MIN_MB, requested), highest);

  session.ramLimit = limitMb * MIB;
  session.ramManual = !auto;
  writeRamIndicator(ramIndicatorText(auto, limitMb));
  updateRamStatus();
  applyRamOptions();

  document.querySelectorAll('.ram-option').forEach((option) => {
    const value = ramOptionValue(option);
    option.classList.toggle('active', auto ? value < 0 : value === limitMb);
  });

  // The choice closes the popup after a short look at the marked option. It closes rather
  // than toggles, so a popup the user closed meanwhile does not open again.
  if (isRamModalShown()) setTimeout(closeRamModal, RAM_MODAL_CLOSE_DELAY_MS);
}

function refreshDynamicLabels() {
  const limitMb = Math.round(Number(session.ramLimit) / MIB);
  writeRamIndicator(ramIndicatorText(!session.ramManual, limitMb));
  document.querySelectorAll('[data-label-lang]').forEach((el) => {
    const label = uiText(el.getAttribute('data-label-lang'));
    el.setAttribute('aria-label', label);
    el.setAttribute('title', label);
  });
  updateRamStatus();
}

function toggleRamModal(event) {
  if (event && typeof event.stopPropagation === 'function') event.stopPropagation();
  const modal = document.getElementById('ram-modal');
  if (!modal) return;
  modal.style.display = modal.style.display === 'block' ? 'none' : 'block';
}

function closeRamModal() {
  const modal = document.getElementById('ram-modal');
  if (modal) modal.style.display = 'none';
}

function recordSize(record) {
  const size = Number(record && record.size);
  return Number.isFinite(size) ? size : 0;
}

function totalSize(list) {
  return Array.isArray(list) ? list.reduce((sum, record) => sum + recordSize(record), 0) : 0;
}

function updateRamStatus() {
  const status = document.getElementById('ram-status');
  if (!status) return;
  const inputs = totalSize(session.files);
  const outputs = totalSize(session.results);
  status.textContent = `IN ${formatBytes(inputs)}${outputs > 0 ? ` | OUT ${formatBytes(outputs)}` : ''}`;
}

function detectFileKindFromName(name) {
  const text = String(name == null ? '' : name);
  const dot = text.lastIndexOf('.');
  const ending = (dot < 0 ? text : text.slice(dot + 1)).toLowerCase();
  for (const [kind, endings] of Object.entries(FILE_KIND_BY_ENDING)) {
    if (endings.includes(ending)) return kind;
  }
  return 'other';
}

function estimateWorkBytes(file, mode) {
  const workMode = mode === undefined ? session.mode || 'encrypt' : mode;
  const size = Number(file && file.size);
  if (!size || !Number.isFinite(size)) return EMPTY_FILE_WORK_BYTES;
  const kind = file.tarvoKind ? String(file.tarvoKind) : detectFileKindFromName(file.name);
  let work = OTHER_WORK;
  if (workMode === 'decrypt' || kind === 'tarvo-package') work = PACKAGE_WORK;
  else if (Object.prototype.hasOwnProperty.call(WORK_BY_KIND, kind)) work = WORK_BY_KIND[kind];
  return Math.ceil(size * work[0] + work[1] * MIB);
}

function fieldLength(id) {
  const field = document.getElementById(id);
  return field ? String(field.value || '').length : 0;
}

function memoryGuard(files, mode) {
  const list = Array.isArray(files) ? files : files === undefined && Array.isArray(session.files) ? session.files : [];
  const workMode = mode === undefined ? session.mode || 'encrypt' : mode;
  const stored = totalSize(list) + totalSize(session.results);
  const peak = list.reduce((max, file) => Math.max(max, estimateWorkBytes(file, workMode)), 0);
  const text = (fieldLength('msg') + fieldLength('out')) * 2;
  const required = stored + peak + text + MEMORY_RESERVE_BYTES;
  const limit = Number(session.ramLimit) || 0;
  return { ok: required <= limit, required, limit, peak };
}

function requiresLargeFileMode(file) {
  return recordSize(file) > LARGE_FILE_MODE_THRESHOLD_BYTES;
}

function largeFileLabel(file) {
  const name = file && file.name ? file.name : 'file';
  return `${cleanName(name)} (${formatBytes(recordSize(file))})`;
}

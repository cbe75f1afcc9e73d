// The LOCK and UNLOCK run: checks, the message text sealed or opened in the
// page, then either the file queue (one native job at a time) or, without
// files, the end of the run straight away.

var __tarvoLoaderTimer = null;

const LOADER_DIGITS = 220;
const LOADER_TICK_MS = 250;
const TEXT_ONLY_SAVE_DELAY_MS = 60;

const MODE_HINTS = {
  en: { chooseMode: "Choose LOCK or UNLOCK first.", openNeedsText: "UNLOCK accepts only Tarvo protected text. Choose LOCK for plain text.", openNeedsFile: "UNLOCK accepts only Tarvo protected files. Choose LOCK for a normal image/file." },
  rs: { chooseMode: "Prvo izaberi ZAKLJUCAJ ili OTKLJUCAJ.", openNeedsText: "OTKLJUCAJ prima samo Tarvo zasticeni tekst. Za obican tekst izaberi ZAKLJUCAJ.", openNeedsFile: "OTKLJUCAJ prima samo Tarvo zasticene fajlove. Za obicnu sliku/fajl izaberi ZAKLJUCAJ." },
  de: { chooseMode: "Zuerst SPERREN oder ENTSPERREN wählen.", openNeedsText: "ENTSPERREN akzeptiert nur Tarvo geschützten Text. Für normalen Text SPERREN wählen.", openNeedsFile: "ENTSPERREN akzeptiert nur Tarvo geschützte Dateien. Für normale Dateien SPERREN wählen." },
  fr: { chooseMode: "Choisissez VERROUILLER ou DÉVERROUILLER.", openNeedsText: "DÉVERROUILLER accepte seulement le texte protégé Tarvo. Pour texte simple, choisissez VERROUILLER.", openNeedsFile: "DÉVERROUILLER accepte seulement les fichiers protégés Tarvo. Pour fichier normal, choisissez VERROUILLER." },
  it: { chooseMode: "Scegli BLOCCA o SBLOCCA.", openNeedsText: "SBLOCCA accetta solo testo Tarvo protetto. Per testo normale scegli BLOCCA.", openNeedsFile: "SBLOCCA accetta solo file Tarvo protetti. Per file normali scegli BLOCCA." },
  es: { chooseMode: "Elige BLOQUEAR o DESBLOQUEAR.", openNeedsText: "DESBLOQUEAR acepta solo texto protegido Tarvo. Para texto normal elige BLOQUEAR.", openNeedsFile: "DESBLOQUEAR acepta solo archivos protegidos Tarvo. Para archivos normales elige BLOQUEAR." },
  pt: { chooseMode: "Escolha BLOQUEAR ou DESBLOQUEAR.", openNeedsText: "DESBLOQUEAR aceita só texto protegido Tarvo. Para texto normal, escolha BLOQUEAR.", openNeedsFile: "DESBLOQUEAR aceita só arquivos protegidos Tarvo. Para arquivo normal, escolha BLOQUEAR." },
  ru: { chooseMode: "Сначала выберите ЗАКРЫТЬ или ОТКРЫТЬ.", openNeedsText: "ОТКРЫТЬ принимает только защищенный текст Tarvo. Для обычного текста выберите ЗАКРЫТЬ.", openNeedsFile: "ОТКРЫТЬ принимает только защищенные файлы Tarvo. Для обычного файла выберите ЗАКРЫТЬ." },
  tr: { chooseMode: "Önce KİLİTLE veya AÇ seç.", openNeedsText: "AÇ yalnızca Tarvo korumalı metni kabul eder. Normal metin için KİLİTLE seç.", openNeedsFile: "AÇ yalnızca Tarvo korumalı dosyaları kabul eder. Normal dosya için KİLİTLE seç." },
  el: { chooseMode: "Επιλέξτε ΚΛΕΙΔΩΜΑ ή ΞΕΚΛΕΙΔΩΜΑ.", openNeedsText: "ΞΕΚΛΕΙΔΩΜΑ δέχεται μόνο προστατευμένο κείμενο Tarvo. Για απλό κείμενο επιλέξτε ΚΛΕΙΔΩΜΑ.", openNeedsFile: "ΞΕΚΛΕΙΔΩΜΑ δέχεται μόνο προστατευμένα αρχεία Tarvo. Για κανονικό αρχείο επιλέξτε ΚΛΕΙΔΩΜΑ." },
  ar: { chooseMode: "اختر قفل أو فتح أولا.", openNeedsText: "فتح يقبل نص Tarvo المحمي فقط. للنص العادي اختر قفل.", openNeedsFile: "فتح يقبل ملفات Tarvo المحمية فقط. للملف العادي اختر قفل." },
  hi: { chooseMode: "पहले लॉक या अनलॉक चुनें.", openNeedsText: "अनलॉक केवल Tarvo सुरक्षित टेक्स्ट स्वीकार करता है. सामान्य टेक्स्ट के लिए लॉक चुनें.", openNeedsFile: "अनलॉक केवल Tarvo सुरक्षित फ़ाइलें स्वीकार करता है. सामान्य फ़ाइल के लिए लॉक चुनें." },
  zh: { chooseMode: "请先选择锁定或解锁。", openNeedsText: "解锁只接受 Tarvo 保护文本。普通文本请选择锁定。", openNeedsFile: "解锁只接受 Tarvo 保护文件。普通文件请选择锁定。" },
  ja: { chooseMode: "先にロックまたは解除を選択してください。", openNeedsText: "解除は Tarvo 保護テキストのみ受け付けます。通常テキストはロックを選択。", openNeedsFile: "解除は Tarvo 保護ファイルのみ受け付けます。通常ファイルはロックを選択。" },
  ko: { chooseMode: "먼저 잠금 또는 해제를 선택하세요.", openNeedsText: "해제는 Tarvo 보호 텍스트만 받습니다. 일반 텍스트는 잠금을 선택하세요.", openNeedsFile: "해제는 Tarvo 보호 파일만 받습니다. 일반 파일은 잠금을 선택하세요." },
  nl: { chooseMode: "Kies eerst VERGRENDEL of ONTGRENDEL.", openNeedsText: "ONTGRENDEL accepteert alleen Tarvo beschermde tekst. Kies VERGRENDEL voor gewone tekst.", openNeedsFile: "ONTGRENDEL accepteert alleen Tarvo beschermde bestanden. Kies VERGRENDEL voor gewone bestanden." },
  pl: { chooseMode: "Najpierw wybierz ZABLOKUJ albo ODBLOKUJ.", openNeedsText: "ODBLOKUJ przyjmuje tylko chroniony tekst Tarvo. Dla zwykłego tekstu wybierz ZABLOKUJ.", openNeedsFile: "ODBLOKUJ przyjmuje tylko chronione pliki Tarvo. Dla zwykłego pliku wybierz ZABLOKUJ." },
};

function pipelineLang() {
  if (typeof currentLang === 'function') return currentLang() || 'en';
  if (typeof currentLang === 'string' && currentLang) return currentLang;
  return 'en';
}

function modeHint(key) {
  const table = MODE_HINTS[pipelineLang()] || MODE_HINTS.en;
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : key;
}

function showRunLoader() {
  const loader = document.getElementById('loader');
  if (loader) loader.style.display = 'flex';
}

function hideRunLoader() {
  const loader = document.getElementById('loader');
  if (loader) loader.style.display = 'none';
}

function setLoaderStatus(text) {
  const status = document.getElementById('loader-status');
  if (status) status.textContent = text;
}

function startLoaderAnimation() {
  stopLoaderAnimation();
  __tarvoLoaderTimer = setInterval(() => {
    const field = document.getElementById('matrix-bg');
    if (!field) return;
    let digits = '';
    for (let i = 0; i < LOADER_DIGITS; i += 1) digits += Math.random() < 0.5 ? '0' : '1';
    field.textContent = digits;
  }, LOADER_TICK_MS);
}

function stopLoaderAnimation() {
  if (__tarvoLoaderTimer) clearInterval(__tarvoLoaderTimer);
  __tarvoLoaderTimer = null;
}

// Seconds with two decimals, as the report prints it.
function elapsedText(startMs) {
  return `${((performance.now() - startMs) / 1000).toFixed(2)}s`;
}

// The report parses these lines; the time is the web view's default local form.
function auditLine(kind, detail) {
  const word = session.mode === 'decrypt' ? 'UNLOCKED' : 'LOCKED';
  const head = `[${new Date().toLocaleTimeString()}] ${kind}_${word}`;
  return detail === undefined ? head : `${head}: ${detail}`;
}

function appendAuditLine(line) {
  if (!Array.isArray(session.auditLog)) session.auditLog = [];
  session.auditLog.push(line);
}

async function showPipelineError(err) {
  const detail = await errorDetail(err);
  return appAlert(trMsg('error', { detail }));
}

function memoryGuardError(verdict) {
  return new Error(trMsg('memory_guard_process', {
    required: formatBytes(verdict.required),
    limit: formatBytes(verdict.limit),
  }));
}

async function runMessageText(core, password, message) {
  if (message === '') return;
  const out = document.getElementById('out');
  const text = session.mode === 'decrypt'
    ? await core.decryptMessageText(password, message)
    : await core.encryptMessageText(password, message);
  if (out) out.value = text;
  appendAuditLine(auditLine('MSG'));
}

async function process() {
  try {
    showRunLoader();
    setSaveAllLocked(false);
    startLoaderAnimation();
    const pressedAt = performance.now();
    if (!window.isSecureContext || !(window.crypto && window.crypto.subtle)) throw appError('CRYPTO_UNAVAILABLE');
    const passField = document.getElementById('p');
    const msgField = document.getElementById('msg');
    const password = passField ? passField.value : '';
    const message = msgField ? msgField.value : '';
    const core = await getCryptoCore();
    if (!session.mode) throw new Error(modeHint('chooseMode'));
    if (session.mode === 'decrypt' && message !== '' && !isTarVoText(message)) throw new Error(modeHint('openNeedsText'));

    session.reportGenerated = false;
    session.lastReport = null;
    session.textResultSaved = false;

    const inputs = Array.isArray(session.files) ? session.files : [];
    if (inputs.some((item) => item && item.nativeLarge)) {
      await runWithFiles(core, password, message);
    } else {
      await runWithoutFiles(core, password, message, pressedAt);
    }
  } catch (err) {
    stopLoaderAnimation();
    stopSoftProgress();
    hideRunLoader();
    console.error(err);
    await showPipelineError(err);
  }
}

async function runWithFiles(core, password, message) {
  if (!hasNativeLargeFileMode()) throw new Error('LARGE_FILE_UNAVAILABLE');
  // Files that the back end holds weigh nothing in the page.
  const pageHeld = session.files.filter((item) => !(item && item.nativeLarge));
  const verdict = memoryGuard(pageHeld, session.mode);
  if (!verdict.ok) throw memoryGuardError(verdict);

  session.auditLog = [];
  session.processedFiles = session.files.slice();
  session.results = [];
  session.largeStart = performance.now();

  await runMessageText(core, password, message);

  session.mixedFileQueue = session.files.slice();
  session.mixedFileTotal = session.mixedFileQueue.length;
  session.mixedFileDone = 0;
  session.largeQueue = [];
  setLoaderStatus(`${uiText('loader_msg')} 0%`);
  await __tarvoProcessNextMixedFile();
}

async function runWithoutFiles(core, password, message, pressedAt) {
  const inputs = Array.isArray(session.files) ? session.files : [];
  const verdict = memoryGuard(inputs, session.mode);
  if (!verdict.ok) throw memoryGuardError(verdict);

  session.auditLog = [];
  session.processedFiles = inputs.slice();
  await runMessageText(core, password, message);
  session.results = [];
  session.algoTime = elapsedText(pressedAt);
  if (session.mode === 'decrypt') session.files = [];

  renderUI('res-ui', session.results);
  renderUI('file-ui', session.files);
  updateRamStatus();
  stopLoaderAnimation();
  hideRunLoader();
  nav(4);

  // No completion alert: a text-only run has no result records.
  setTimeout(async () => {
    try {
      await autoSaveSessionArtifacts();
      await ensureSessionReport();
      updateDesktopReportLink();
    } catch (err) {
      pushResultLog('error', { detail: await errorDetail(err) });
    }
  }, TEXT_ONLY_SAVE_DELAY_MS);
}

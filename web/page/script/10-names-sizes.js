// Sizes and file names as the page shows them. The name rules are the same as the crypto
// module's, so a name cleaned here and one cleaned there always agree.

const MAX_NAME = 42;

function formatBytes(bytes) {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes)) return '--';
  if (bytes >= 1048576) return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
  if (bytes >= 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${bytes} B`;
}

function compactMiddle(text, max) {
  const value = text === undefined || text === null ? '' : String(text);
  if (value.length <= max) return value;
  const head = Math.ceil((max - 1) / 2);
  const tail = Math.floor((max - 1) / 2);
  return `${value.slice(0, head)}_${tail > 0 ? value.slice(-tail) : ''}`;
}

function splitFileName(name) {
  const text = name === undefined || name === null ? '' : String(name);
  const dot = text.lastIndexOf('.');
  if (dot > 0 && dot < text.length - 1 && text.length - dot <= 8) {
    return { base: text.slice(0, dot), ext: text.slice(dot) };
  }
  return { base: text || 'file', ext: '' };
}

function cleanName(name, max = MAX_NAME) {
  let text = name === undefined || name === null || name === '' ? 'file' : String(name);
  text = text.replace(/[\\/:*?"<>|]+/g, '_').replace(/\s+/g, '_');
  const { base, ext } = splitFileName(text);
  // the base keeps at least 8 characters however long the extension is
  return compactMiddle(base, Math.max(8, max - ext.length)) + ext;
}

function isTarVoText(text) {
  return (text === undefined || text === null ? '' : String(text)).trim().startsWith('TARVO-TEXT-V1:');
}

function isTarVoFileText(text) {
  const trimmed = (text === undefined || text === null ? '' : String(text)).trim();
  return trimmed.startsWith('TARVO-FILE-V2') || trimmed.startsWith('TARVO-FILE-V3');
}

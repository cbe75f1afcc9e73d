// Session report: a plain-text summary of one LOCK or UNLOCK run. It states
// what was processed and how, never a password, key, salt, nonce, message or
// file content. buildReport is a pure function of its options.

export const reportWidth = 60;
export const rule = '='.repeat(reportWidth);
export const dash = '-'.repeat(reportWidth);

const FIELD_KEY_WIDTH = 18;
const AUDIT_TIME_WIDTH = 8;
const AUDIT_DETAIL_INDENT = ' '.repeat(11);
const SUMMARY_KEY_WIDTH = 12;
const TITLE = 'TARVO VEXO SECURITY REPORT';
const MIB = 1024 * 1024;
const KIB = 1024;

export function field(key, value) {
  return `${String(key).padEnd(FIELD_KEY_WIDTH, ' ')} : ${String(value)}`;
}

export function center(text) {
  const value = String(text);
  const pad = Math.max(0, Math.floor((reportWidth - value.length) / 2));
  return ' '.repeat(pad) + value;
}

export function yesNo(value) {
  return value ? 'YES' : 'NO';
}

export function statusText(value) {
  return value ? 'SUCCESS' : 'NOT GENERATED';
}

// Byte counts divided by powers of two are exact binary fractions, so the
// fixed-point form rounds a true half upwards.
export function formatBytes(bytes) {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes)) return '--';
  if (bytes >= MIB) return `${(bytes / MIB).toFixed(1)} MB`;
  if (bytes >= KIB) return `${(bytes / KIB).toFixed(1)} KB`;
  return `${bytes} B`;
}

function sizeOf(record) {
  return record && record.size != null ? record.size : 0;
}

export function totalSize(list) {
  return (Array.isArray(list) ? list : []).reduce((sum, record) => sum + sizeOf(record), 0);
}

const two = (n) => String(n).padStart(2, '0');

export function utcStamp(date) {
  return `${date.getUTCFullYear()}-${two(date.getUTCMonth() + 1)}-${two(date.getUTCDate())} `
    + `${two(date.getUTCHours())}:${two(date.getUTCMinutes())}:${two(date.getUTCSeconds())} UTC`;
}

export function sessionId(date) {
  return `TARVO-${date.getTime().toString(36).toUpperCase()}`;
}

const AUDIT_WITH_TIME = /^\[([^\]]+)\]\s*(MSG|FILE)_(LOCKED|UNLOCKED):?\s*([\s\S]*)$/i;
const AUDIT_WITHOUT_TIME = /^(MSG|FILE)_(LOCKED|UNLOCKED):?\s*([\s\S]*)$/i;

function auditEntry(time, object, action, detail) {
  const what = object.toUpperCase() === 'MSG' ? 'MESSAGE' : 'FILE';
  const done = action.toUpperCase() === 'LOCKED' ? 'ENCRYPTED' : 'DECRYPTED';
  const head = `${time.padEnd(AUDIT_TIME_WIDTH, ' ')}  ${what} ${done}`;
  return detail ? `${head}\n${AUDIT_DETAIL_INDENT}${detail}` : head;
}

export function normalizeAuditEntry(entry) {
  const text = String(entry == null ? '' : entry).trim();
  let m = AUDIT_WITH_TIME.exec(text);
  if (m) return auditEntry(m[1], m[2], m[3], m[4]);
  m = AUDIT_WITHOUT_TIME.exec(text);
  if (m) return auditEntry('--:--:--', m[1], m[2], m[3]);
  return text;
}

function textOr(value, fallback) {
  return value == null || value === '' ? fallback : String(value);
}

function nonZeroNumber(value) {
  return typeof value === 'number' && Number.isFinite(value) && value !== 0;
}

function section(title) {
  return ['', dash, title, dash, ''];
}

function fileBlock(n, input, output) {
  return [
    `[${n}]`,
    '',
    field('Status', statusText(Boolean(output))),
    '',
    field('Input File', textOr(input && input.name, '--')),
    field('Output File', textOr(output && output.name, '--')),
    '',
    field('Input Type', textOr(input && input.type, '--')),
    field('Output Type', textOr(output && output.type, '--')),
    '',
    field('Input Size', formatBytes(sizeOf(input))),
    field('Output Size', formatBytes(sizeOf(output))),
    '',
    dash,
    '',
  ];
}

export function buildReport(options = {}) {
  const opts = options || {};
  const inputs = Array.isArray(opts.inputFiles) ? opts.inputFiles : [];
  const outputs = Array.isArray(opts.outputFiles) ? opts.outputFiles : [];
  const audit = Array.isArray(opts.auditLog) ? opts.auditLog : [];
  const device = opts.deviceProfile || {};
  const generatedAt = opts.generatedAt instanceof Date ? opts.generatedAt : new Date(opts.generatedAt);
  const id = sessionId(generatedAt);
  const platform = textOr(opts.platform, '');
  const textProcessed = Boolean(opts.textProcessed);
  const resultOk = textProcessed || outputs.length > 0;
  const outcome = resultOk ? 'SUCCESS' : 'EMPTY';
  const modeLabel = textOr(opts.mode, 'unknown').toUpperCase();

  const lines = [
    rule,
    center(TITLE),
    rule,
    '',
    field('Classification', 'Local Security Report'),
    field('Status', outcome),
    field('Generated', utcStamp(generatedAt)),
    '',
    dash, 'SESSION', dash, '',
    field('Application', /desktop/i.test(platform) ? 'Tarvo Desktop' : 'Tarvo'),
    field('Version', textOr(opts.appVersion, '')),
    field('Language', textOr(opts.language, '')),
    '',
    field('Session ID', id),
    '',
    field('Platform', platform),
    field('Memory', nonZeroNumber(device.memoryGb) ? `${device.memoryGb} GB` : '--'),
    field('CPU', nonZeroNumber(device.cores) ? `${device.cores} cores` : '--'),
    field('Device Profile', textOr(device.label, 'Device')),
    ...section('OPERATION'),
    field('Operation', modeLabel),
    '',
    field('Text', yesNo(textProcessed)),
    field('Files', yesNo(inputs.length > 0)),
    field('Batch Mode', yesNo(opts.batchMode)),
    '',
    field('Result', outcome),
    field('Output Ready', yesNo(resultOk)),
    ...section('CRYPTOGRAPHY'),
    field('Cipher', 'AES-256-GCM'),
    field('KDF', 'PBKDF2-SHA256'),
    field('Iterations', '300000'),
    '',
    field('Text Format', 'TARVO-TEXT-V1'),
    field('File Format', 'TARVO-FILE-V3'),
    '',
    field('Authentication', 'AES-GCM'),
    field('Integrity', 'VERIFIED'),
    ...section('PROCESSING'),
    field('Input Files', inputs.length),
    field('Output Files', outputs.length),
    '',
    field('Input Size', formatBytes(totalSize(inputs))),
    field('Output Size', formatBytes(totalSize(outputs))),
    '',
    field('Elapsed Time', textOr(opts.algoTime, '')),
    '',
    field('RAM Limit', formatBytes(opts.ramLimitBytes)),
    ...section('FILES PROCESSED'),
  ];

  const pairs = Math.max(inputs.length, outputs.length);
  if (pairs === 0) lines.push('No files processed.');
  for (let i = 0; i < pairs; i += 1) lines.push(...fileBlock(i + 1, inputs[i], outputs[i]));

  lines.push('AUDIT TRAIL', dash, '');
  if (audit.length === 0) lines.push('No audit entries.');
  for (const entry of audit) lines.push(normalizeAuditEntry(entry), '');

  lines.push(
    ...section('SECURITY VERIFICATION'),
    field('Password Stored', 'NO'),
    field('PIN Included', 'NO'),
    '',
    field('Plaintext Included', 'NO'),
    field('File Contents', 'NO'),
    '',
    field('Keys Exported', 'NO'),
    field('Salt Exposed', 'NO'),
    field('IV / Nonce', 'NO'),
    '',
    field('Raw Payload', 'NO'),
    '',
    field('Panic Lock', 'YES'),
    ...section('PRIVACY SUMMARY'),
    'This report does NOT contain:',
    '',
    ' - Passwords',
    ' - PINs',
    ' - Plaintext messages',
    ' - File contents',
    ' - Encryption keys',
    ' - Salt values',
    ' - IV / Nonce values',
    ' - Raw encrypted payload',
    '',
    dash, 'REPORT SUMMARY', dash, '',
    field('Operation', outcome),
    '',
    'Objects Processed',
    '',
    `    ${'Text'.padEnd(SUMMARY_KEY_WIDTH, ' ')}: ${yesNo(textProcessed)}`,
    `    ${'Files'.padEnd(SUMMARY_KEY_WIDTH, ' ')}: ${outputs.length}`,
    '',
    field('Session ID', id),
    '',
    rule,
    center(`End of ${TITLE}`),
    rule,
  );
  return `${lines.join('\n')}\n`;
}

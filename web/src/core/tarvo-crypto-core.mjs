// Protected text "TARVO-TEXT-V1:" and the page's own file packets.
//
// Packet (numbers big-endian): magic (8) | iteration count (4) | salt (16) | IV (12) |
// AES-256-GCM ciphertext with its 16-byte tag. The key is PBKDF2-HMAC-SHA256 over the UTF-8
// password, the same derivation the native large-file engine uses. The reader takes the
// iteration count from the packet.

export const ERROR_CODES = Object.freeze({
  CRYPTO_UNAVAILABLE: 'CRYPTO_UNAVAILABLE',
  UNSUPPORTED_TEXT_FORMAT: 'UNSUPPORTED_TEXT_FORMAT',
  UNSUPPORTED_FILE_FORMAT: 'UNSUPPORTED_FILE_FORMAT',
  INVALID_TARVO_FORMAT: 'INVALID_TARVO_FORMAT',
  OLD_FILE_FORMAT: 'OLD_FILE_FORMAT',
  INVALID_FILE_PAYLOAD: 'INVALID_FILE_PAYLOAD',
  INVALID_FILE_METADATA: 'INVALID_FILE_METADATA',
  DECRYPT_FAILED: 'DECRYPT_FAILED',
});

export class TarVoError extends Error {
  constructor(code, message, cause) {
    super(message);
    this.name = 'TarVoError';
    this.code = code;
    if (cause !== undefined) this.cause = cause;
  }
}

export const KDF_ITERATIONS = 300000;
export const SALT_BYTES = 16;
export const IV_BYTES = 12;
export const TEXT_MAGIC = new Uint8Array([0x54, 0x41, 0x52, 0x56, 0x4f, 0x54, 0x31, 0x00]); // "TARVOT1\0"
export const FILE_MAGIC = new Uint8Array([0x54, 0x41, 0x52, 0x56, 0x4f, 0x46, 0x32, 0x00]); // "TARVOF2\0"
export const OLD_FILE_MAGIC = new Uint8Array([0x54, 0x41, 0x52, 0x56, 0x4f, 0x46, 0x31, 0x00]); // "TARVOF1\0"
export const TEXT_PREFIX = 'TARVO-TEXT-V1:';
export const FILE_TEXT_PREFIX = 'TARVO-FILE-V2:';
export const OLD_FILE_TEXT_PREFIX = 'TARVO-FILE-V1:';
export const MAX_NAME = 42;
export const MAX_ENC_BASE = 24;

// The writer always stores KDF_ITERATIONS; a stored count above this bound can only come from a
// crafted text and would keep the derivation busy for minutes, so the reader refuses it.
const MAX_STORED_ITERATIONS = 10000000;
const HEADER_BYTES = 8 + 4 + SALT_BYTES + IV_BYTES;
const BASE64_SLICE = 0x8000;

const MESSAGES = {
  CRYPTO_UNAVAILABLE: 'Secure crypto is unavailable',
  UNSUPPORTED_TEXT_FORMAT: 'Unsupported text format',
  UNSUPPORTED_FILE_FORMAT: 'Unsupported file format',
  INVALID_TARVO_FORMAT: 'Invalid Tarvo format',
  OLD_FILE_FORMAT: 'Old file format needs re-encryption',
  INVALID_FILE_PAYLOAD: 'Invalid file payload',
  INVALID_FILE_METADATA: 'Invalid file metadata',
  DECRYPT_FAILED: 'Wrong password or damaged encrypted data',
};

function fail(code, cause) {
  return new TarVoError(code, MESSAGES[code], cause);
}

function asBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  return new Uint8Array(data);
}

export function arrayBufferToBase64(data) {
  const bytes = asBytes(data);
  let binary = '';
  // fromCharCode over the whole array would exceed the argument limit for large inputs
  for (let i = 0; i < bytes.length; i += BASE64_SLICE) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + BASE64_SLICE));
  }
  return btoa(binary);
}

export function base64ToBytes(text) {
  const binary = atob(String(text).replace(/[^A-Za-z0-9+/=]/g, ''));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function splitFileName(name) {
  const text = name === undefined || name === null ? '' : String(name);
  const dot = text.lastIndexOf('.');
  if (dot > 0 && dot < text.length - 1 && text.length - dot <= 8) {
    return { base: text.slice(0, dot), ext: text.slice(dot) };
  }
  return { base: text || 'file', ext: '' };
}

export function compactMiddle(text, max) {
  const value = text === undefined || text === null ? '' : String(text);
  if (value.length <= max) return value;
  const head = Math.ceil((max - 1) / 2);
  const tail = Math.floor((max - 1) / 2);
  return `${value.slice(0, head)}_${tail > 0 ? value.slice(-tail) : ''}`;
}

export function cleanName(name, max = MAX_NAME) {
  let text = name === undefined || name === null || name === '' ? 'file' : String(name);
  text = text.replace(/[\\/:*?"<>|]+/g, '_').replace(/\s+/g, '_');
  const { base, ext } = splitFileName(text);
  return compactMiddle(base, Math.max(8, max - ext.length)) + ext;
}

export function encryptedNameFor(file) {
  const { base } = splitFileName(cleanName(file && file.name, MAX_ENC_BASE + 8));
  return `enc_${compactMiddle(base, MAX_ENC_BASE)}.txt`;
}

export function writeUint32(value) {
  const bytes = new Uint8Array(4);
  new DataView(bytes.buffer).setUint32(0, value >>> 0, false);
  return bytes;
}

export function readUint32(bytes, offset) {
  const view = asBytes(bytes);
  return new DataView(view.buffer, view.byteOffset, view.byteLength).getUint32(offset, false);
}

export function hasMagic(bytes, magic) {
  if (!bytes || bytes.length <= magic.length) return false;
  for (let i = 0; i < magic.length; i += 1) if (bytes[i] !== magic[i]) return false;
  return true;
}

export function hasFileMagic(bytes) {
  return !!bytes && bytes.length > 8 + 16 + 12 && hasMagic(bytes, FILE_MAGIC);
}

export function hasOldFileMagic(bytes) {
  return !!bytes && bytes.length > 8 + 12 && hasMagic(bytes, OLD_FILE_MAGIC);
}

function ensureCrypto() {
  const c = globalThis.crypto;
  if (!c || !c.subtle || typeof c.getRandomValues !== 'function') throw fail(ERROR_CODES.CRYPTO_UNAVAILABLE);
  return c;
}

export async function deriveAesKey(password, salt, iterations = KDF_ITERATIONS) {
  const c = ensureCrypto();
  const material = await c.subtle.importKey(
    'raw',
    new TextEncoder().encode(password === undefined || password === null ? '' : String(password)),
    'PBKDF2',
    false,
    ['deriveKey'],
  );
  return c.subtle.deriveKey(
    { name: 'PBKDF2', salt, iterations, hash: 'SHA-256' },
    material,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

export async function buildCryptoPacket(password, plain, magic) {
  const c = ensureCrypto();
  const salt = c.getRandomValues(new Uint8Array(SALT_BYTES));
  const iv = c.getRandomValues(new Uint8Array(IV_BYTES));
  const key = await deriveAesKey(password, salt, KDF_ITERATIONS);
  const sealed = new Uint8Array(
    await c.subtle.encrypt({ name: 'AES-GCM', iv, tagLength: 128 }, key, asBytes(plain)),
  );
  const packet = new Uint8Array(HEADER_BYTES + sealed.length);
  packet.set(magic, 0);
  packet.set(writeUint32(KDF_ITERATIONS), 8);
  packet.set(salt, 12);
  packet.set(iv, 28);
  packet.set(sealed, HEADER_BYTES);
  return packet;
}

export async function openCryptoPacket(password, packet, magic) {
  const bytes = asBytes(packet);
  if (!hasMagic(bytes, magic)) throw fail(ERROR_CODES.INVALID_TARVO_FORMAT);
  const iterations = readUint32(bytes, 8);
  if (iterations > MAX_STORED_ITERATIONS) throw fail(ERROR_CODES.INVALID_TARVO_FORMAT);
  const salt = bytes.slice(12, 28);
  const iv = bytes.slice(28, 40);
  const key = await deriveAesKey(password, salt, iterations);
  try {
    const plain = await globalThis.crypto.subtle.decrypt(
      { name: 'AES-GCM', iv, tagLength: 128 },
      key,
      bytes.slice(HEADER_BYTES),
    );
    return new Uint8Array(plain);
  } catch (err) {
    throw fail(ERROR_CODES.DECRYPT_FAILED, err);
  }
}

export async function encryptMessageText(password, message) {
  const plain = new TextEncoder().encode(message === undefined || message === null ? '' : String(message));
  const packet = await buildCryptoPacket(password, plain, TEXT_MAGIC);
  return TEXT_PREFIX + arrayBufferToBase64(packet);
}

export async function decryptMessageText(password, text) {
  const trimmed = (text === undefined || text === null ? '' : String(text)).trim();
  if (!trimmed.startsWith(TEXT_PREFIX)) throw fail(ERROR_CODES.UNSUPPORTED_TEXT_FORMAT);
  const packet = base64ToBytes(trimmed.slice(TEXT_PREFIX.length));
  const plain = await openCryptoPacket(password, packet, TEXT_MAGIC);
  // ignoreBOM: a message that begins with U+FEFF must come back with it
  return new TextDecoder('utf-8', { ignoreBOM: true }).decode(plain);
}

// File packets: for a page that holds file bytes itself. The desktop page hands every file to
// the native engine instead.

export function buildEncryptedFilePlain(file, bytes) {
  const meta = new TextEncoder().encode(
    JSON.stringify({ name: cleanName(file && file.name), type: (file && file.type) || 'application/octet-stream' }),
  );
  const body = asBytes(bytes);
  const plain = new Uint8Array(4 + meta.length + body.length);
  plain.set(writeUint32(meta.length), 0);
  plain.set(meta, 4);
  plain.set(body, 4 + meta.length);
  return plain;
}

export function readEncryptedFilePlain(plain) {
  const bytes = asBytes(plain);
  if (bytes.length < 4) throw fail(ERROR_CODES.INVALID_FILE_PAYLOAD);
  const length = readUint32(bytes, 0);
  if (length > bytes.length - 4) throw fail(ERROR_CODES.INVALID_FILE_METADATA);
  let meta;
  try {
    meta = JSON.parse(new TextDecoder('utf-8').decode(bytes.subarray(4, 4 + length)));
  } catch (err) {
    throw fail(ERROR_CODES.INVALID_FILE_METADATA, err);
  }
  // valid JSON that is no object (null, a number) carries no metadata either
  if (!meta || typeof meta !== 'object') throw fail(ERROR_CODES.INVALID_FILE_METADATA);
  return {
    name: cleanName(meta.name || 'decrypted_file'),
    type: meta.type || 'application/octet-stream',
    bytes: bytes.slice(4 + length),
  };
}

export function encryptedBytesToText(packet) {
  return FILE_TEXT_PREFIX + arrayBufferToBase64(packet);
}

export function encryptedTextToBytes(text) {
  const trimmed = (text === undefined || text === null ? '' : String(text)).trim();
  for (const prefix of [FILE_TEXT_PREFIX, OLD_FILE_TEXT_PREFIX]) {
    if (trimmed.startsWith(prefix)) return base64ToBytes(trimmed.slice(prefix.length));
  }
  return undefined;
}

export async function encryptFileRecord(password, { name, type, bytes }) {
  const plain = buildEncryptedFilePlain({ name, type }, bytes || new Uint8Array(0));
  const packet = await buildCryptoPacket(password, plain, FILE_MAGIC);
  return { name: encryptedNameFor({ name }), type: 'text/plain', text: encryptedBytesToText(packet) };
}

export async function decryptFileRecord(password, { text, bytes } = {}) {
  let packet = encryptedTextToBytes(text);
  if (!packet && bytes && (bytes.byteLength ?? bytes.length) > 0) packet = asBytes(bytes);
  if (!packet) throw fail(ERROR_CODES.UNSUPPORTED_FILE_FORMAT);
  if (hasFileMagic(packet)) return readEncryptedFilePlain(await openCryptoPacket(password, packet, FILE_MAGIC));
  if (hasOldFileMagic(packet)) throw fail(ERROR_CODES.OLD_FILE_FORMAT);
  throw fail(ERROR_CODES.UNSUPPORTED_FILE_FORMAT);
}

// Shared checks of the text crypto module, run in Node, in Chromium and in the program's own
// web view (WebKitGTK).
//
// buildFixtures() seals texts with Node's own crypto (PBKDF2 + AES-256-GCM, packet laid out
// here byte by byte), so the module is checked against an independent implementation.
// runCryptoScenarios(m, fx) must stay self-contained: the browser and app suites send its source
// text into the page and call it there with the module the page loaded. It uses the host's
// globalThis.crypto, the same the module uses, and returns only JSON values (a missing value is
// null), so its result reads alike after any transport.
import { createCipheriv, createDecipheriv, pbkdf2Sync, randomBytes } from 'node:crypto';

export const PREFIX = 'TARVO-TEXT-V1:';
const MAGIC = Buffer.from('TARVOT1\0', 'latin1');
const FILE_MAGIC = Buffer.from('TARVOF2\0', 'latin1');
const OLD_FILE_MAGIC = Buffer.from('TARVOF1\0', 'latin1');

export function nodeSealPacket(password, message, iterations, magic = MAGIC) {
  const salt = randomBytes(16);
  const iv = randomBytes(12);
  const key = pbkdf2Sync(Buffer.from(password, 'utf8'), salt, iterations, 32, 'sha256');
  const cipher = createCipheriv('aes-256-gcm', key, iv);
  const body = Buffer.concat([cipher.update(Buffer.from(message, 'utf8')), cipher.final(), cipher.getAuthTag()]);
  const count = Buffer.alloc(4);
  count.writeUInt32BE(iterations);
  return Buffer.concat([magic, count, salt, iv, body]);
}

export function nodeSeal(password, message, iterations) {
  return PREFIX + nodeSealPacket(password, message, iterations).toString('base64');
}

// Opens a text the module sealed, without the module: returns the message and the stored count.
export function nodeOpen(password, text) {
  const packet = Buffer.from(text.slice(PREFIX.length), 'base64');
  if (!packet.subarray(0, 8).equals(MAGIC)) throw new Error('magic');
  const iterations = packet.readUInt32BE(8);
  const key = pbkdf2Sync(Buffer.from(password, 'utf8'), packet.subarray(12, 28), iterations, 32, 'sha256');
  const decipher = createDecipheriv('aes-256-gcm', key, packet.subarray(28, 40));
  decipher.setAuthTag(packet.subarray(packet.length - 16));
  const plain = Buffer.concat([decipher.update(packet.subarray(40, packet.length - 16)), decipher.final()]);
  return { message: plain.toString('utf8'), iterations, packetLength: packet.length };
}

function withCount(packet, count) {
  const copy = Buffer.from(packet);
  copy.writeUInt32BE(count, 8);
  return PREFIX + copy.toString('base64');
}

const LOW = 1000; // fixtures that only test the reader use a cheap count

export function buildFixtures() {
  const okPacket = nodeSealPacket('pw', 'ok', LOW); // 58 bytes: its base64 ends in "=="
  const okText = PREFIX + okPacket.toString('base64');
  const b64 = okText.slice(PREFIX.length);
  const oldFilePacket = Buffer.concat([OLD_FILE_MAGIC, randomBytes(40)]);
  const big = Buffer.alloc(100_001);
  for (let i = 0; i < big.length; i += 1) big[i] = (i * 31 + 7) & 0xff;

  return {
    roundTrips: [
      ['pw', ''],
      ['correct horse battery staple', 'hello'],
      ['pässwörd ключ 密码 🔑', 'Grüße, мир, 你好, مرحبا 🔐\n\ttab'],
      ['', 'empty password still seals'],
      ['pw', '\uFEFFbegins with a byte-order mark'],
      ['pw', 'x'.repeat(70_000)],
    ],
    nodeSealed: [
      { password: 'pw', message: 'sealed by node at the writer count', iterations: 300000 },
      { password: 'pässwörd 🔑', message: 'čćžšđ ΑΒΓ 日本語 🙂', iterations: LOW },
      { password: 'one', message: 'stored count of one', iterations: 1 },
      { password: 'pw', message: '', iterations: 123457 },
      { password: '', message: 'sealed with an empty password', iterations: LOW },
    ].map((f) => ({ ...f, text: nodeSeal(f.password, f.message, f.iterations) })),
    tolerance: {
      password: 'pw',
      message: 'ok',
      variants: {
        'blanks and line breaks around': ` \r\n\t ${okText}\n\n  `,
        'line breaks inside the base64': PREFIX + b64.replace(/(.{16})/g, '$1\r\n'),
        'blanks and stray characters inside': PREFIX + b64.replace(/(.{5})/g, '$1 \t-_.'),
        'padding lost': PREFIX + b64.replace(/=+$/, ''),
        'padding lost and wrapped': `\n${PREFIX}${b64.replace(/=+$/, '').replace(/(.{20})/g, '$1\n')}\n`,
      },
    },
    errorTexts: {
      'empty text': [''],
      'absent text': [null],
      'no prefix': ['hello there'],
      'prefix in small letters': [`tarvo-text-v1:${b64}`],
      'other version': [`TARVO-TEXT-V2:${b64}`],
      'prefix alone': [PREFIX],
      'magic only (8 bytes)': [PREFIX + MAGIC.toString('base64')],
      'file magic in a text': [PREFIX + Buffer.concat([FILE_MAGIC, okPacket.subarray(8)]).toString('base64')],
      'stored count above the bound': [withCount(okPacket, 10_000_001)],
      'stored count at the 32-bit maximum': [withCount(okPacket, 0xffffffff)],
      'wrong password': [okText, 'PW'],
      'tag cut by one byte': [PREFIX + okPacket.subarray(0, okPacket.length - 1).toString('base64')],
      'header only': [PREFIX + okPacket.subarray(0, 40).toString('base64')],
      'IV cut short': [PREFIX + okPacket.subarray(0, 30).toString('base64')],
      'incomplete count (10 bytes)': [PREFIX + okPacket.subarray(0, 10).toString('base64')],
      'stray "=" in the middle': [`${PREFIX}QUJD=QUJD${b64}`],
      'stored count of zero': [withCount(okPacket, 0)],
    },
    flip: { password: 'pw', message: 'abc', text: nodeSeal('pw', 'abc', LOW) },
    oldFilePacketB64: oldFilePacket.toString('base64'),
    big: { length: big.length, base64: big.toString('base64') },
  };
}

export async function runCryptoScenarios(m, fx) {
  const field = (err, key) => (err && err[key] !== undefined ? err[key] : null);
  const describe = (err) => ({
    name: field(err, 'name'),
    code: field(err, 'code'),
    message: field(err, 'message'),
    tarvo: err instanceof m.TarVoError,
    hasCause: typeof err === 'object' && err !== null && 'cause' in err,
  });
  const settle = async (fn) => {
    try {
      return { ok: await fn() };
    } catch (err) {
      return { error: describe(err) };
    }
  };
  const utf8Length = (s) => new TextEncoder().encode(s).length;
  const out = {};

  out.roundTrips = [];
  out.sealedByPage = [];
  for (const [password, message] of fx.roundTrips) {
    const label = message.length > 40 ? `${message.slice(0, 20)}... (${message.length})` : message;
    const sealed = await settle(() => m.encryptMessageText(password, message));
    if (sealed.error) {
      out.roundTrips.push({ message: label, sealError: sealed.error });
      continue;
    }
    const text = sealed.ok;
    const packet = m.base64ToBytes(text.slice(m.TEXT_PREFIX.length));
    out.roundTrips.push({
      message: label,
      textForm: /^TARVO-TEXT-V1:[A-Za-z0-9+/]*={0,2}$/.test(text) && (text.length - 14) % 4 === 0,
      extraBytes: packet.length - utf8Length(message),
      magic: m.hasMagic(packet, m.TEXT_MAGIC),
      storedCount: m.readUint32(packet, 8),
      opens: (await m.decryptMessageText(password, text)) === message,
    });
    out.sealedByPage.push({ password, message, text });
  }

  const a = await m.encryptMessageText('pw', 'same');
  const b = await m.encryptMessageText('pw', 'same');
  const pa = m.base64ToBytes(a.slice(14));
  const pb = m.base64ToBytes(b.slice(14));
  const differ = (from, to) => pa.slice(from, to).some((x, i) => x !== pb[from + i]);
  out.fresh = { texts: a !== b, salts: differ(12, 28), ivs: differ(28, 40) };

  out.nodeSealed = [];
  for (const f of fx.nodeSealed) {
    out.nodeSealed.push(await settle(() => m.decryptMessageText(f.password, f.text)));
  }

  out.tolerance = {};
  for (const [label, text] of Object.entries(fx.tolerance.variants)) {
    out.tolerance[label] = await settle(() => m.decryptMessageText(fx.tolerance.password, text));
  }

  out.errors = {};
  for (const [label, [text, password]] of Object.entries(fx.errorTexts)) {
    out.errors[label] = await settle(() => m.decryptMessageText(password || 'pw', text));
  }

  // One changed byte anywhere from offset 8 on: never opens.
  const packet = m.base64ToBytes(fx.flip.text.slice(14));
  out.flip = [];
  for (let offset = 8; offset < packet.length; offset += 1) {
    const changed = packet.slice();
    changed[offset] ^= 0x01;
    const r = await settle(() => m.decryptMessageText(fx.flip.password, m.TEXT_PREFIX + m.arrayBufferToBase64(changed)));
    out.flip.push(r.ok !== undefined ? `${offset}: opened` : `${offset}: ${r.error.code || r.error.name}`);
  }

  // Without the cryptography interface (an insecure page).
  const saved = Object.getOwnPropertyDescriptor(globalThis, 'crypto');
  const realCrypto = globalThis.crypto;
  const unavailable = {};
  try {
    for (const [label, value] of [
      ['no crypto', undefined],
      ['no getRandomValues', { subtle: realCrypto.subtle }],
      ['no subtle', { getRandomValues: (x) => realCrypto.getRandomValues(x) }],
    ]) {
      Object.defineProperty(globalThis, 'crypto', { value, configurable: true, writable: true });
      unavailable[`${label}: seal`] = await settle(() => m.encryptMessageText('pw', 'x'));
      unavailable[`${label}: derive`] = await settle(() => m.deriveAesKey('pw', new Uint8Array(16)));
    }
  } finally {
    if (saved) Object.defineProperty(globalThis, 'crypto', saved);
    else delete globalThis.crypto;
  }
  out.unavailable = unavailable;

  // The page-held file packets.
  const fileBytes = new Uint8Array([0, 1, 2, 250, 255]);
  const record = await m.encryptFileRecord('pw', { name: 'my  report:final?.pdf', type: 'application/pdf', bytes: fileBytes });
  const fromText = await m.decryptFileRecord('pw', { text: `\n${record.text}\n` });
  const fromBytes = await m.decryptFileRecord('pw', { bytes: m.encryptedTextToBytes(record.text) });
  const plainOf = (meta, rest) => {
    const metaBytes = new TextEncoder().encode(meta);
    return new Uint8Array([...m.writeUint32(metaBytes.length), ...metaBytes, ...rest]);
  };
  const oldPacket = m.base64ToBytes(fx.oldFilePacketB64);
  out.files = {
    record: { name: record.name, type: record.type, prefix: record.text.startsWith(m.FILE_TEXT_PREFIX) },
    fromText: { name: fromText.name, type: fromText.type, bytes: Array.from(fromText.bytes) },
    fromBytes: { name: fromBytes.name, type: fromBytes.type, bytes: Array.from(fromBytes.bytes) },
    untyped: m.readEncryptedFilePlain(plainOf('{"name":"","type":""}', [7])),
    errors: {
      'nothing given': await settle(() => m.decryptFileRecord('pw', {})),
      'unknown bytes': await settle(() => m.decryptFileRecord('pw', { bytes: new Uint8Array(64) })),
      'old magic as bytes': await settle(() => m.decryptFileRecord('pw', { bytes: oldPacket })),
      'old prefix as text': await settle(() => m.decryptFileRecord('pw', { text: m.OLD_FILE_TEXT_PREFIX + fx.oldFilePacketB64 })),
      'wrong password': await settle(() => m.decryptFileRecord('nope', { text: record.text })),
      'payload under 4 bytes': await settle(() => m.readEncryptedFilePlain(new Uint8Array(3))),
      'metadata longer than the payload': await settle(() => m.readEncryptedFilePlain(new Uint8Array([0, 0, 0, 9, 123, 125]))),
      'metadata not JSON': await settle(() => m.readEncryptedFilePlain(plainOf('{name', []))),
      'metadata null': await settle(() => m.readEncryptedFilePlain(plainOf('null', []))),
    },
  };
  out.files.untyped.bytes = Array.from(out.files.untyped.bytes);

  const big = new Uint8Array(fx.big.length);
  for (let i = 0; i < big.length; i += 1) big[i] = (i * 31 + 7) & 0xff;
  const bigText = m.arrayBufferToBase64(big.buffer);
  const back = m.base64ToBytes(bigText.replace(/(.{76})/g, '$1\n'));
  out.base64 = {
    matchesReference: bigText === fx.big.base64,
    backLength: back.length,
    backEqual: back.every((x, i) => x === big[i]),
    viewOfBuffer: m.arrayBufferToBase64(new Uint8Array(big.buffer, 1, 3)) === btoa(String.fromCharCode(big[1], big[2], big[3])),
  };

  out.helpers = {
    writeUint32: Array.from(m.writeUint32(0x01020304)),
    readUint32: m.readUint32(new Uint8Array([9, 0xff, 0xff, 0xff, 0xfe]), 1),
    hasMagic: [
      m.hasMagic(new Uint8Array([...m.TEXT_MAGIC]), m.TEXT_MAGIC),
      m.hasMagic(new Uint8Array([...m.TEXT_MAGIC, 0]), m.TEXT_MAGIC),
    ],
    hasFileMagic: [36, 37].map((n) => m.hasFileMagic(new Uint8Array([...m.FILE_MAGIC, ...new Uint8Array(n - 8)]))),
    hasOldFileMagic: [20, 21].map((n) => m.hasOldFileMagic(new Uint8Array([...m.OLD_FILE_MAGIC, ...new Uint8Array(n - 8)]))),
    encryptedNameFor: [
      m.encryptedNameFor({ name: 'holiday photo.jpeg' }),
      m.encryptedNameFor({ name: `${'a'.repeat(40)}.txt` }),
      m.encryptedNameFor({}),
    ],
  };
  return out;
}

const tarvoError = (code, message, hasCause = false) => ({
  error: { name: 'TarVoError', code, message, tarvo: true, hasCause },
});
// DOMExceptions carry their legacy numeric code (InvalidCharacterError 5, OperationError 0).
const foreignError = (name, message, code = null) => ({ error: { name, code, message, tarvo: false, hasCause: false } });

export const MODULE_MESSAGES = {
  CRYPTO_UNAVAILABLE: 'Secure crypto is unavailable',
  UNSUPPORTED_TEXT_FORMAT: 'Unsupported text format',
  UNSUPPORTED_FILE_FORMAT: 'Unsupported file format',
  INVALID_TARVO_FORMAT: 'Invalid Tarvo format',
  OLD_FILE_FORMAT: 'Old file format needs re-encryption',
  INVALID_FILE_PAYLOAD: 'Invalid file payload',
  INVALID_FILE_METADATA: 'Invalid file metadata',
  DECRYPT_FAILED: 'Wrong password or damaged encrypted data',
};
const err = (code, hasCause) => tarvoError(code, MODULE_MESSAGES[code], hasCause);

// What every scenario must give; `engine` tells which messages the host's own errors carry and,
// with emptyPasswordMessage, that the host cannot derive a key from an empty password: then
// sealing and opening with one fail with that OperationError. The page never asks for one: it
// does not leave step 1 while the password field is empty, and only LOCK APP empties the field,
// on its way back to step 1.
export function expectedOutcomes(fx, engine) {
  const noEmptyPassword = engine.emptyPasswordMessage && foreignError('OperationError', engine.emptyPasswordMessage, 0);
  const flip = [];
  const flipLength = Buffer.from(fx.flip.text.slice(14), 'base64').length;
  for (let offset = 8; offset < flipLength; offset += 1) {
    // the top count byte turns 1000 into 16,778,216: above the bound, refused before deriving
    flip.push(`${offset}: ${offset === 8 ? 'INVALID_TARVO_FORMAT' : 'DECRYPT_FAILED'}`);
  }
  return {
    roundTrips: fx.roundTrips.map(([password, message]) => {
      const label = message.length > 40 ? `${message.slice(0, 20)}... (${message.length})` : message;
      if (password === '' && noEmptyPassword) return { message: label, sealError: noEmptyPassword.error };
      return { message: label, textForm: true, extraBytes: 56, magic: true, storedCount: 300000, opens: true };
    }),
    fresh: { texts: true, salts: true, ivs: true },
    nodeSealed: fx.nodeSealed.map((f) => (f.password === '' && noEmptyPassword ? noEmptyPassword : { ok: f.message })),
    tolerance: Object.fromEntries(Object.keys(fx.tolerance.variants).map((k) => [k, { ok: fx.tolerance.message }])),
    errors: {
      'empty text': err('UNSUPPORTED_TEXT_FORMAT'),
      'absent text': err('UNSUPPORTED_TEXT_FORMAT'),
      'no prefix': err('UNSUPPORTED_TEXT_FORMAT'),
      'prefix in small letters': err('UNSUPPORTED_TEXT_FORMAT'),
      'other version': err('UNSUPPORTED_TEXT_FORMAT'),
      'prefix alone': err('INVALID_TARVO_FORMAT'),
      'magic only (8 bytes)': err('INVALID_TARVO_FORMAT'),
      'file magic in a text': err('INVALID_TARVO_FORMAT'),
      'stored count above the bound': err('INVALID_TARVO_FORMAT'),
      'stored count at the 32-bit maximum': err('INVALID_TARVO_FORMAT'),
      'wrong password': err('DECRYPT_FAILED', true),
      'tag cut by one byte': err('DECRYPT_FAILED', true),
      'header only': err('DECRYPT_FAILED', true),
      'IV cut short': err('DECRYPT_FAILED', true),
      'incomplete count (10 bytes)': foreignError('RangeError', engine.rangeMessage),
      'stray "=" in the middle': foreignError('InvalidCharacterError', engine.badBase64Message, 5),
      'stored count of zero': foreignError('OperationError', engine.zeroCountMessage, 0),
    },
    flip,
    unavailable: Object.fromEntries(
      ['no crypto', 'no getRandomValues', 'no subtle'].flatMap((l) => [
        [`${l}: seal`, err('CRYPTO_UNAVAILABLE')],
        [`${l}: derive`, err('CRYPTO_UNAVAILABLE')],
      ]),
    ),
    files: {
      record: { name: 'enc_my_report_final_.txt', type: 'text/plain', prefix: true },
      fromText: { name: 'my_report_final_.pdf', type: 'application/pdf', bytes: [0, 1, 2, 250, 255] },
      fromBytes: { name: 'my_report_final_.pdf', type: 'application/pdf', bytes: [0, 1, 2, 250, 255] },
      untyped: { name: 'decrypted_file', type: 'application/octet-stream', bytes: [7] },
      errors: {
        'nothing given': err('UNSUPPORTED_FILE_FORMAT'),
        'unknown bytes': err('UNSUPPORTED_FILE_FORMAT'),
        'old magic as bytes': err('OLD_FILE_FORMAT'),
        'old prefix as text': err('OLD_FILE_FORMAT'),
        'wrong password': err('DECRYPT_FAILED', true),
        'payload under 4 bytes': err('INVALID_FILE_PAYLOAD'),
        'metadata longer than the payload': err('INVALID_FILE_METADATA'),
        'metadata not JSON': err('INVALID_FILE_METADATA', true),
        'metadata null': err('INVALID_FILE_METADATA'),
      },
    },
    base64: { matchesReference: true, backLength: fx.big.length, backEqual: true, viewOfBuffer: true },
    helpers: {
      writeUint32: [1, 2, 3, 4],
      readUint32: 0xfffffffe,
      hasMagic: [false, true],
      hasFileMagic: [false, true],
      hasOldFileMagic: [false, true],
      encryptedNameFor: ['enc_holiday_photo.txt', `enc_${'a'.repeat(12)}_${'a'.repeat(11)}.txt`, 'enc_file.txt'],
    },
  };
}

// The messages that Node and Chromium give for their own errors in these scenarios.
export const NODE_ENGINE = {
  rangeMessage: 'Offset is outside the bounds of the DataView',
  badBase64Message: 'Invalid character',
  zeroCountMessage: 'iterations cannot be zero',
};

// The text crypto module under Node's WebCrypto, checked against Node's own crypto.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import './node-webcrypto.mjs';
import * as core from '../../web/src/core/tarvo-crypto-core.mjs';
import { buildFixtures, expectedOutcomes, NODE_ENGINE, nodeOpen, runCryptoScenarios } from './crypto-scenarios.mjs';

// A regression of the stored-count bound would derive for hours; fail instead.
test('scenarios under Node', { timeout: 120_000 }, async (t) => {
  const fx = buildFixtures();
  const results = await runCryptoScenarios(core, fx);
  for (const [name, expected] of Object.entries(expectedOutcomes(fx, NODE_ENGINE))) {
    await t.test(name, () => assert.deepEqual(results[name], expected));
  }
  await t.test('texts sealed by the module open with Node crypto', () => {
    for (const { password, message, text } of results.sealedByPage) {
      const opened = nodeOpen(password, text);
      assert.equal(opened.message, message);
      assert.equal(opened.iterations, 300000);
      assert.equal(opened.packetLength, 56 + Buffer.byteLength(message, 'utf8'));
    }
  });
});

test('module exports, in order, with their values', () => {
  const source = readFileSync(new URL('../../web/src/core/tarvo-crypto-core.mjs', import.meta.url), 'utf8');
  const order = [...source.matchAll(/^export (?:async )?(?:const|class|function) (\w+)/gm)].map((m) => m[1]);
  assert.deepEqual(order, [
    'ERROR_CODES', 'TarVoError', 'KDF_ITERATIONS', 'SALT_BYTES', 'IV_BYTES', 'TEXT_MAGIC', 'FILE_MAGIC',
    'OLD_FILE_MAGIC', 'TEXT_PREFIX', 'FILE_TEXT_PREFIX', 'OLD_FILE_TEXT_PREFIX', 'MAX_NAME', 'MAX_ENC_BASE',
    'arrayBufferToBase64', 'base64ToBytes', 'splitFileName', 'compactMiddle', 'cleanName', 'encryptedNameFor',
    'writeUint32', 'readUint32', 'hasMagic', 'hasFileMagic', 'hasOldFileMagic', 'deriveAesKey',
    'buildCryptoPacket', 'openCryptoPacket', 'encryptMessageText', 'decryptMessageText',
    'buildEncryptedFilePlain', 'readEncryptedFilePlain', 'encryptedBytesToText', 'encryptedTextToBytes',
    'encryptFileRecord', 'decryptFileRecord',
  ]);
  assert.deepEqual(Object.keys(core).sort(), [...order].sort());
  assert.deepEqual(Object.entries(core.ERROR_CODES), [
    'CRYPTO_UNAVAILABLE', 'UNSUPPORTED_TEXT_FORMAT', 'UNSUPPORTED_FILE_FORMAT', 'INVALID_TARVO_FORMAT',
    'OLD_FILE_FORMAT', 'INVALID_FILE_PAYLOAD', 'INVALID_FILE_METADATA', 'DECRYPT_FAILED',
  ].map((c) => [c, c]));
  const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
  assert.deepEqual(
    [latin1(core.TEXT_MAGIC), latin1(core.FILE_MAGIC), latin1(core.OLD_FILE_MAGIC)],
    ['TARVOT1\0', 'TARVOF2\0', 'TARVOF1\0'],
  );
  assert.deepEqual(
    [core.KDF_ITERATIONS, core.SALT_BYTES, core.IV_BYTES, core.MAX_NAME, core.MAX_ENC_BASE],
    [300000, 16, 12, 42, 24],
  );
  assert.deepEqual(
    [core.TEXT_PREFIX, core.FILE_TEXT_PREFIX, core.OLD_FILE_TEXT_PREFIX],
    ['TARVO-TEXT-V1:', 'TARVO-FILE-V2:', 'TARVO-FILE-V1:'],
  );
});

test('TarVoError carries code, name and a cause only when given', () => {
  const plain = new core.TarVoError('DECRYPT_FAILED', 'msg');
  const caused = new core.TarVoError('DECRYPT_FAILED', 'msg', new Error('inner'));
  assert.ok(plain instanceof Error);
  assert.deepEqual([plain.name, plain.code, plain.message, 'cause' in plain], ['TarVoError', 'DECRYPT_FAILED', 'msg', false]);
  assert.equal(caused.cause.message, 'inner');
});

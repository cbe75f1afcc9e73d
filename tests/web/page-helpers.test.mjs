// Size, name, error and protected-text helpers of the page script. The name rules run over the
// same table for the page's copies and for the crypto module, which must agree.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import * as core from '../../web/src/core/tarvo-crypto-core.mjs';
import { loadFoundation } from './page-script.mjs';

const page = loadFoundation();
const h = page.context;

describe('formatBytes', () => {
  const cases = [
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1280, '1.3 KB'],
    [1075, '1.0 KB'],
    [1126, '1.1 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [5 * 1024 ** 3, '5120.0 MB'],
    [2.5, '2.5 B'],
    ['5', '--'],
    [undefined, '--'],
    [null, '--'],
    [NaN, '--'],
    [Infinity, '--'],
    [-Infinity, '--'],
    [5n, '--'],
  ];
  for (const [input, expected] of cases) {
    test(`${typeof input === 'bigint' ? `${input}n` : JSON.stringify(input) ?? String(input)} -> ${expected}`, () => {
      assert.equal(h.formatBytes(input), expected);
    });
  }
});

const sixtyBase = 'abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWX';
const NAME_CASES = {
  compactMiddle: [
    [['abc', 8], 'abc'],
    [[null, 8], ''],
    [[undefined, 8], ''],
    [['abcdefgh', 8], 'abcdefgh'],
    [['abcdefghij', 8], 'abcd_hij'],
    [['abcdefghijk', 9], 'abcd_hijk'],
    // lengths count UTF-16 code units, so a pair can be cut
    [['😀😀😀😀😀', 8], '😀😀_\uDE00😀'],
  ],
  splitFileName: [
    [['photo.jpeg'], { base: 'photo', ext: '.jpeg' }],
    [['.profile'], { base: '.profile', ext: '' }],
    [['archive.tar.gz'], { base: 'archive.tar', ext: '.gz' }],
    [['name.abcdefg'], { base: 'name', ext: '.abcdefg' }],
    [['name.abcdefghi'], { base: 'name.abcdefghi', ext: '' }],
    [['trailing.'], { base: 'trailing.', ext: '' }],
    [['a.b'], { base: 'a', ext: '.b' }],
    [[''], { base: 'file', ext: '' }],
    [[undefined], { base: 'file', ext: '' }],
  ],
  cleanName: [
    [['A  B:C?.pdf'], 'A_B_C_.pdf'],
    [['   '], '_'],
    [[''], 'file'],
    [[undefined], 'file'],
    [[null], 'file'],
    [['x\\/:*?"<>|y.txt'], 'x_y.txt'],
    [['a :b'], 'a__b'],
    [['tab\there\nnew\u00a0line\u2003end'], 'tab_here_new_line_end'],
    [['ctrl\u0001kept.bin'], 'ctrl\u0001kept.bin'],
    [['Ünïcødé ✓ файл.txt'], 'Ünïcødé_✓_файл.txt'],
    [['.hidden'], '.hidden'],
    [[`${sixtyBase}.txt`], `${sixtyBase.slice(0, 19)}_${sixtyBase.slice(-18)}.txt`],
    [[`${sixtyBase.slice(0, 20)}.abcdef`, 12], `${sixtyBase.slice(0, 4)}_${sixtyBase.slice(17, 20)}.abcdef`],
    [[`${sixtyBase.slice(0, 20)}.abcdefg`, 10], `${sixtyBase.slice(0, 4)}_${sixtyBase.slice(17, 20)}.abcdefg`],
    [[12345], '12345'],
  ],
};

for (const [name, cases] of Object.entries(NAME_CASES)) {
  describe(name, () => {
    for (const [args, expected] of cases) {
      test(`${JSON.stringify(args)} -> ${JSON.stringify(expected)}`, () => {
        // the vm realm's objects have other prototypes; compare through JSON
        assert.deepEqual(JSON.parse(JSON.stringify(h[name](...args))), expected, 'page');
        assert.deepEqual(core[name](...args), expected, 'module');
      });
    }
  });
}

test('cleanName results stay within the maximum', () => {
  for (const ext of ['', '.a', '.txt', '.abcdefg']) {
    for (let length = 1; length <= 80; length += 1) {
      const name = 'n'.repeat(length) + ext;
      assert.ok(h.cleanName(name).length <= 42, name);
      assert.equal(h.cleanName(name), core.cleanName(name));
    }
  }
});

describe('protected text recognition', () => {
  const cases = [
    ['\n\r\n  TARVO-TEXT-V1:abc', true, false],
    ['TARVO-TEXT-V1:', true, false],
    ['TARVO-TEXT-V2:abc', false, false],
    ['tarvo-text-v1:abc', false, false],
    ['x TARVO-TEXT-V1:abc', false, false],
    [undefined, false, false],
    [null, false, false],
    ['TARVO-FILE-V2', false, true],
    ['  TARVO-FILE-V3:abc', false, true],
    ['TARVO-FILE-V1:abc', false, false],
  ];
  for (const [input, text, file] of cases) {
    test(JSON.stringify(input) ?? 'undefined', () => {
      assert.equal(h.isTarVoText(input), text, 'isTarVoText');
      assert.equal(h.isTarVoFileText(input), file, 'isTarVoFileText');
    });
  }
});

test('appError carries its code as message and code', () => {
  const err = h.appError('CRYPTO_UNAVAILABLE');
  assert.equal(Object.prototype.toString.call(err), '[object Error]');
  assert.deepEqual([err.message, err.code], ['CRYPTO_UNAVAILABLE', 'CRYPTO_UNAVAILABLE']);
});

describe('errorDetail', () => {
  const domLike = { name: 'InvalidCharacterError', code: 5, message: 'Invalid character' };
  const throwing = Object.defineProperty({}, 'code', {
    get() {
      throw new Error('getter');
    },
  });
  const cases = [
    ['a rejection text', 'DESKTOP_STATE_LOCK', 'en', 'DESKTOP_STATE_LOCK'],
    ['a module error', new core.TarVoError('DECRYPT_FAILED', 'Wrong password or damaged encrypted data'), 'en', 'Wrong password or damaged encrypted data.'],
    ['a module error in German', new core.TarVoError('DECRYPT_FAILED', 'x'), 'de', 'Falsches Passwort oder beschädigte verschlüsselte Daten.'],
    ['an application error', h.appError('CRYPTO_UNAVAILABLE'), 'en', 'Secure crypto is unavailable on this address.'],
    ['a code in mixed case', { code: 'Invalid_Tarvo_Format', message: 'm' }, 'en', 'The encrypted data has an invalid Tarvo format.'],
    ['a code without a message key', { code: 'SOMETHING_ELSE', message: 'own message' }, 'en', 'own message'],
    ['a numeric code of the web view', domLike, 'en', 'Invalid character'],
    ['a code naming an object property', { code: 'constructor', message: 'own' }, 'en', 'own'],
    ['a plain error', new Error('plain'), 'en', 'plain'],
    ['a code key but no message', { code: 'NOPE' }, 'en', 'UNKNOWN'],
    ['an empty message', { message: '' }, 'en', 'UNKNOWN'],
    ['an empty object', {}, 'en', 'UNKNOWN'],
    ['an empty text', '', 'en', 'UNKNOWN'],
    ['null', null, 'en', 'UNKNOWN'],
    ['undefined', undefined, 'en', 'UNKNOWN'],
    ['a throwing code getter', throwing, 'en', 'UNKNOWN'],
  ];
  for (const [label, input, lang, expected] of cases) {
    test(`${label} (${lang})`, async () => {
      const { context, selects } = loadFoundation({ header: lang, start: lang });
      assert.equal(selects.header.value, lang);
      assert.equal(await context.errorDetail(input), expected);
    });
  }

  test('every module error code has a page message', async () => {
    for (const code of Object.values(core.ERROR_CODES)) {
      const detail = await h.errorDetail(new core.TarVoError(code, 'module text'));
      assert.notEqual(detail, 'module text', code);
      assert.equal(detail, page.get(`messages.en.err_${code.toLowerCase()}`));
    }
  });
});

test('page base64 copies match the module and drop foreign characters', () => {
  const bytes = new Uint8Array(70_000).map((_, i) => (i * 7 + 3) & 0xff);
  const text = h.arrayBufferToBase64(bytes);
  assert.equal(text, Buffer.from(bytes).toString('base64'));
  assert.equal(h.arrayBufferToBase64(bytes.buffer), text);
  const back = h.base64ToArrayBuffer(` ${text.replace(/=+$/, '').replace(/(.{60})/g, '$1\r\n')}\t`);
  assert.equal(Object.prototype.toString.call(back), '[object ArrayBuffer]');
  assert.deepEqual(new Uint8Array(back), bytes);
  assert.deepEqual(new Uint8Array(back), core.base64ToBytes(text));
  assert.throws(() => h.base64ToArrayBuffer('QUJD=QUJD'), { name: 'InvalidCharacterError' });
});

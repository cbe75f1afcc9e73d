// The memory guard: the device profile from faked web-view hints, the limit in force and its
// popup, the footer texts, and the work estimate and guard sums, as tables of cases.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startHarness } from './harness.mjs';
import { MIB, clearClickGuard, enterDashboard, openFrame, press, setLanguage } from './frame-support.mjs';

const ANDROID_WV = 'Mozilla/5.0 (Linux; Android 13; Pixel 7; wv) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/120.0 Mobile Safari/537.36';
const ANDROID_VERSION = 'Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/120.0 Mobile Safari/537.36';
const ANDROID_CHROME = 'Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36';
const DESKTOP = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)';

// hints: memory (GB), cores, quota (MiB; null: no estimate, 'throw': the estimate fails), ua.
const PROFILES = [
  { hints: { memory: 8, cores: 8 }, label: 'DEVICE HIGH', maxRamMb: 4096 },
  { hints: { memory: 8, cores: 4 }, label: 'DEVICE LOW', maxRamMb: 1024 },
  { hints: { memory: 4, cores: 8 }, label: 'DEVICE MID', maxRamMb: 2048 },
  { hints: { memory: 2, cores: 16 }, label: 'DEVICE LOW', maxRamMb: 1024 },
  { hints: { memory: 6, cores: 8 }, label: 'DEVICE MID', maxRamMb: 2048 },
  { hints: { memory: 16, cores: 12 }, label: 'DEVICE HIGH', maxRamMb: 4096 },
  { hints: {}, label: 'DEVICE LOW', maxRamMb: 1024, memoryGb: 4, cores: 4 },
  { hints: { memory: 8, cores: 8, quota: 3000 }, label: 'DEVICE LOW', maxRamMb: 1024, quotaMb: 3000 },
  { hints: { memory: 8, cores: 8, quota: 15000 }, label: 'DEVICE HIGH', maxRamMb: 3000, quotaMb: 15000 },
  { hints: { memory: 4, cores: 8, quota: 6000 }, label: 'DEVICE MID', maxRamMb: 1200, quotaMb: 6000 },
  { hints: { memory: 8, cores: 8, quota: 'throw' }, label: 'DEVICE HIGH', maxRamMb: 4096, quotaMb: 0 },
  { hints: { memory: 8, cores: 8, ua: ANDROID_WV }, label: 'ANDROID MID', maxRamMb: 2048, android: [true, true] },
  { hints: { memory: 8, cores: 8, ua: ANDROID_VERSION }, label: 'ANDROID MID', maxRamMb: 2048, android: [true, true] },
  { hints: { memory: 8, cores: 8, ua: ANDROID_CHROME }, label: 'ANDROID HIGH', maxRamMb: 4096, android: [true, false] },
  { hints: { memory: 8, cores: 8, ua: DESKTOP }, label: 'DEVICE HIGH', maxRamMb: 4096, android: [false, false] },
];

// Runs in the page: makes the navigator report the given hints.
function fakeHints(hints) {
  const define = (name, value) =>
    Object.defineProperty(Navigator.prototype, name, { configurable: true, get: () => value });
  define('deviceMemory', hints.memory);
  define('hardwareConcurrency', hints.cores);
  if (hints.ua) define('userAgent', hints.ua);
  StorageManager.prototype.estimate = async () => {
    if (hints.quota === 'throw') throw new Error('no estimate');
    return hints.quota == null ? {} : { quota: hints.quota * 1024 * 1024, usage: 0 };
  };
}

let h;
before(async () => {
  h = await startHarness();
});
after(() => h.stop());

describe('device profile', () => {
  test('profiles and AUTO limits from the hints', async () => {
    const p = await openFrame(h);
    for (const c of PROFILES) {
      const got = await p.page.evaluate(async ([source, hints]) => {
        new Function('hints', `(${source})(hints)`)(hints);
        return detectDeviceProfile();
      }, [fakeHints.toString(), c.hints]);
      const [isAndroid, isWebView] = c.android || [false, false];
      assert.deepEqual(
        got,
        {
          label: c.label,
          isAndroid,
          isWebView,
          memoryGb: c.memoryGb ?? c.hints.memory,
          cores: c.cores ?? c.hints.cores,
          quotaMb: c.quotaMb ?? 0,
          maxRamMb: c.maxRamMb,
        },
        JSON.stringify(c.hints),
      );
    }
    await p.close();
  });

  test('start-up sets the AUTO limit of the detected profile; a failed detection falls back to the default', async () => {
    const p = await openFrame(h, { init: `(${fakeHints.toString()})(${JSON.stringify({ memory: 8, cores: 8, quota: 15000 })})` });
    const read = () =>
      p.page.evaluate(() => ({
        limit: session.ramLimit / 1024 / 1024,
        manual: session.ramManual,
        label: session.deviceProfile.label,
        indicator: document.getElementById('ram-indicator').textContent,
        active: [...document.querySelectorAll('.ram-option.active')].map((o) => o.dataset.ramMb),
        shown: [...document.querySelectorAll('.ram-option')].map((o) => o.style.display),
      }));
    assert.deepEqual(await read(), {
      limit: 3000,
      manual: false,
      label: 'DEVICE HIGH',
      indicator: 'UI GUARD: AUTO',
      active: ['-1'],
      shown: ['block', 'block', 'block', 'block'],
    });
    // A hand-chosen limit survives a new detection; a detection that throws gives the default.
    await p.page.evaluate(async () => {
      setRam(2048);
      await nuvik_auto_ram();
    });
    assert.deepEqual((await read()).indicator, 'UI GUARD: 2GB');
    await p.page.evaluate(async () => {
      setRam(-1);
      Object.defineProperty(Navigator.prototype, 'userAgent', { configurable: true, get: () => { throw new Error('no hints'); } });
      await nuvik_auto_ram();
    });
    const fallback = await read();
    assert.deepEqual([fallback.limit, fallback.label, fallback.indicator], [2048, 'DEVICE', 'UI GUARD: AUTO']);
    assert.equal(await p.page.evaluate(() => session.deviceProfile === defaultDeviceProfile), true);
    await p.close();
  });
});

describe('the limit', () => {
  test('setRam on a LOW and on a capped HIGH profile', async () => {
    const p = await openFrame(h);
    const LOW = { ...{ label: 'DEVICE LOW', maxRamMb: 1024 } };
    const CAPPED = { label: 'DEVICE HIGH', maxRamMb: 3000 };
    const cases = [
      [LOW, [4096], 4096, true, 'UI GUARD: 4GB', '4096'],
      [LOW, [2048], 2048, true, 'UI GUARD: 2GB', '2048'],
      [LOW, [512], 1024, true, 'UI GUARD: 1GB', '1024'],
      [LOW, [8192], 4096, true, 'UI GUARD: 4GB', '4096'],
      [LOW, [0], 1024, true, 'UI GUARD: 1GB', '1024'],
      [LOW, [-1], 1024, false, 'UI GUARD: AUTO', '-1'],
      [LOW, [2048, 'auto'], 1024, false, 'UI GUARD: AUTO', '-1'],
      [CAPPED, [-1], 3000, false, 'UI GUARD: AUTO', '-1'],
      [CAPPED, [4096], 4096, true, 'UI GUARD: 4GB', '4096'],
      [CAPPED, [1024], 1024, true, 'UI GUARD: 1GB', '1024'],
    ];
    for (const [profile, args, limit, manual, indicator, active] of cases) {
      const got = await p.page.evaluate(([prof, a]) => {
        session.deviceProfile = { ...defaultDeviceProfile, ...prof };
        setRam(...a);
        return {
          limit: session.ramLimit / 1024 / 1024,
          manual: session.ramManual,
          indicator: document.getElementById('ram-indicator').textContent,
          active: [...document.querySelectorAll('.ram-option.active')].map((o) => o.dataset.ramMb).join(','),
        };
      }, [profile, args]);
      assert.deepEqual(got, { limit, manual, indicator, active }, `${profile.label} ${JSON.stringify(args)}`);
    }
    await p.close();
  });

  test('an option of the popup sets the limit and closes the popup 300 ms later', async () => {
    const p = await openFrame(h);
    await enterDashboard(p);
    await p.holdTime();
    await p.page.evaluate(() => toggleRamModal());
    await press(p, '.ram-option[data-ram-mb="1024"]');
    const read = () => p.page.evaluate(() => [document.getElementById('ram-modal').style.display, session.ramLimit / 1024 / 1024, session.ramManual]);
    assert.deepEqual(await read(), ['block', 1024, true]);
    await p.page.clock.runFor(299);
    assert.equal((await read())[0], 'block');
    await p.page.clock.runFor(1);
    assert.equal((await read())[0], 'none');
    // Closed by hand in the meantime, it stays closed.
    await clearClickGuard(p);
    await p.page.evaluate(() => toggleRamModal());
    await press(p, '.ram-option[data-ram-mb="-1"]');
    await p.page.keyboard.press('Escape');
    await p.page.clock.runFor(400);
    assert.deepEqual(await read(), ['none', await p.page.evaluate(() => session.deviceProfile.maxRamMb), false]);
    await p.close();
  });

  test('the indicator and the card labels in the current language', async () => {
    const p = await openFrame(h);
    await p.page.evaluate(() => {
      session.results = [{ name: 'a.txt', size: 1, nativeSaved: true, nativeOutputToken: 'o1' }];
      renderUI('res-ui', session.results);
    });
    await setLanguage(p, 'de');
    const auto = await p.page.evaluate(() => document.getElementById('ram-indicator').textContent);
    assert.equal(auto, 'UI-SCHUTZ: AUTO');
    await p.page.evaluate(() => setRam(2048));
    await setLanguage(p, 'rs');
    const rs = await p.page.evaluate(() => {
      const del = document.querySelector('#res-ui .f-action.delete');
      return [document.getElementById('ram-indicator').textContent, del.getAttribute('aria-label') === i18n.rs.delete, del.title === i18n.rs.delete];
    });
    assert.deepEqual(rs, ['UI GUARD: 2GB', true, true]);
    await p.close();
  });
});

describe('footer sizes', () => {
  test('the input total, and the output total behind the bar only when there is one', async () => {
    const p = await openFrame(h);
    const cases = [
      [[], [], 'IN 0 B'],
      [[1048576], [], 'IN 1.0 MB'],
      [[1048576], [1048576], 'IN 1.0 MB | OUT 1.0 MB'],
      [[1000, 24], [0], 'IN 1.0 KB'],
      [[], [512, 'x'], 'IN 0 B | OUT 512 B'],
    ];
    for (const [files, results, want] of cases) {
      const got = await p.page.evaluate(([f, r]) => {
        session.files = f.map((size) => ({ nativeLarge: true, token: 't', name: 'a', size }));
        session.results = r.map((size) => ({ name: 'b', size, nativeSaved: true }));
        updateRamStatus();
        return document.getElementById('ram-status').textContent;
      }, [files, results]);
      assert.equal(got, want, JSON.stringify([files, results]));
    }
    await p.close();
  });
});

describe('estimates', () => {
  let p;
  before(async () => {
    p = await openFrame(h);
  });
  after(() => p.close());

  test('file kinds by name', async () => {
    const cases = {
      'a.JPG': 'image', 'b.jpeg': 'image', 'c.png': 'image', 'd.gif': 'image', 'e.webp': 'image', 'f.bmp': 'image',
      'clip.mp4': 'video', 'x.webm': 'video', 'x.mov': 'video', 'x.avi': 'video', 'x.MKV': 'video',
      'song.mp3': 'audio', 'x.wav': 'audio', 'x.m4a': 'audio', 'x.ogg': 'audio',
      'a.zip': 'archive', 'a.rar': 'archive', 'a.7z': 'archive', 'a.tar': 'archive', 'a.tar.gz': 'archive', 'a.tgz': 'archive',
      'a.bz2': 'archive', 'a.xz': 'archive', 'a.iso': 'archive', 'app.apk': 'archive',
      'doc.pdf': 'pdf', 'notes.txt': 'text', 'data.json': 'text', 't.csv': 'text', 'README.md': 'text',
      'pdf': 'pdf', 'txt': 'text', 'archive.zip.exe': 'other', 'noext': 'other', '': 'other', 'photo.jpg.': 'other',
    };
    const got = await p.page.evaluate((names) => Object.fromEntries(names.map((n) => [n, detectFileKindFromName(n)])), Object.keys(cases));
    assert.deepEqual(got, cases);
  });

  test('work estimate of one file by mode and kind', async () => {
    const size = 1000;
    const cases = [
      [{ size: 0, name: 'a.txt' }, 'encrypt', 12 * MIB],
      [{ name: 'a.txt' }, 'encrypt', 12 * MIB],
      [{ size: 'many', name: 'a.txt' }, 'encrypt', 12 * MIB],
      [{ size, name: 'a.jpg' }, 'decrypt', Math.ceil(size * 2.8 + 12 * MIB)],
      [{ size, name: 'a.txt', tarvoKind: 'tarvo-package' }, 'encrypt', Math.ceil(size * 2.8 + 12 * MIB)],
      [{ size, name: 'a.txt' }, 'encrypt', Math.ceil(size * 4.2 + 12 * MIB)],
      [{ size, name: 'a.jpg' }, 'encrypt', Math.ceil(size * 3.8 + 18 * MIB)],
      [{ size, name: 'a.mp4' }, 'encrypt', Math.ceil(size * 2.6 + 16 * MIB)],
      [{ size, name: 'a.pdf' }, 'encrypt', Math.ceil(size * 4.3 + 24 * MIB)],
      [{ size, name: 'a.mp3' }, 'encrypt', Math.ceil(size * 4.0 + 20 * MIB)],
      [{ size, name: 'a.zip' }, 'encrypt', Math.ceil(size * 4.0 + 20 * MIB)],
      [{ size, name: 'a.bin' }, 'encrypt', Math.ceil(size * 4.0 + 20 * MIB)],
      // The kind recorded at picking wins over the name.
      [{ size, name: 'a.bin', tarvoKind: 'pdf' }, 'encrypt', Math.ceil(size * 4.3 + 24 * MIB)],
      [{ size: 3, name: 'a.txt' }, 'encrypt', Math.ceil(3 * 4.2) + 12 * MIB],
    ];
    for (const [file, mode, want] of cases) {
      assert.equal(await p.page.evaluate(([f, m]) => estimateWorkBytes(f, m), [file, mode]), want, JSON.stringify([file, mode]));
    }
    // Without a mode argument the session's mode counts, "encrypt" when none is chosen.
    const byMode = await p.page.evaluate(() => {
      const file = { size: 1000, name: 'a.jpg' };
      session.mode = '';
      const none = estimateWorkBytes(file);
      session.mode = 'decrypt';
      const unlock = estimateWorkBytes(file);
      session.mode = '';
      return [none, unlock];
    });
    assert.deepEqual(byMode, [Math.ceil(1000 * 3.8 + 18 * MIB), Math.ceil(1000 * 2.8 + 12 * MIB)]);
  });

  test('memoryGuard sums stored sizes, the peak, the text and the reserve against the limit', async () => {
    const reserve = 80 * MIB;
    const cases = [
      { name: 'nothing at all needs exactly the reserve', files: [], results: [], msg: '', out: '', limit: 2048 * MIB,
        want: { ok: true, required: reserve, limit: 2048 * MIB, peak: 0 } },
      { name: 'text counts two bytes per code unit of both fields', files: [], results: [], msg: 'abc', out: 'é😀', limit: 2048 * MIB,
        want: { ok: true, required: reserve + (3 + 3) * 2, limit: 2048 * MIB, peak: 0 } },
      { name: 'outputs of an earlier run count whatever their kind', files: [], results: [1000, 24], msg: '', out: '', limit: 2048 * MIB,
        want: { ok: true, required: reserve + 1024, limit: 2048 * MIB, peak: 0 } },
      { name: 'the largest estimate is the peak', files: [{ size: 1000, name: 'a.txt' }, { size: 10, name: 'b.pdf' }], results: [], msg: '', out: '', limit: 2048 * MIB,
        want: { ok: true, required: reserve + 1010 + Math.ceil(10 * 4.3 + 24 * MIB), limit: 2048 * MIB, peak: Math.ceil(10 * 4.3 + 24 * MIB) } },
      { name: 'exactly at the limit is ok', files: [], results: [], msg: '', out: '', limit: reserve,
        want: { ok: true, required: reserve, limit: reserve, peak: 0 } },
      { name: 'one byte over is not', files: [], results: [], msg: 'x', out: '', limit: reserve + 1,
        want: { ok: false, required: reserve + 2, limit: reserve + 1, peak: 0 } },
      { name: 'a missing limit is 0', files: [], results: [], msg: '', out: '', limit: undefined,
        want: { ok: false, required: reserve, limit: 0, peak: 0 } },
    ];
    for (const c of cases) {
      const got = await p.page.evaluate((k) => {
        session.results = k.results.map((size) => ({ name: 'o', size, nativeSaved: true }));
        session.ramLimit = k.limit;
        document.getElementById('msg').value = k.msg;
        document.getElementById('out').value = k.out;
        return memoryGuard(k.files, 'encrypt');
      }, c);
      assert.deepEqual(got, c.want, c.name);
    }
    // Without arguments: the session's inputs in the session's mode.
    const defaults = await p.page.evaluate(() => {
      session.results = [];
      session.ramLimit = 2048 * 1024 * 1024;
      document.getElementById('msg').value = '';
      document.getElementById('out').value = '';
      session.files = [{ size: 1000, name: 'a.jpg' }];
      session.mode = 'decrypt';
      const result = memoryGuard();
      session.mode = '';
      session.files = [];
      return result;
    });
    assert.deepEqual(defaults, { ok: true, required: reserve + 1000 + Math.ceil(1000 * 2.8 + 12 * MIB), limit: 2048 * MIB, peak: Math.ceil(1000 * 2.8 + 12 * MIB) });
  });

  test('large-file threshold and label', async () => {
    const got = await p.page.evaluate(() => [
      requiresLargeFileMode({ size: 10 * 1024 * 1024 }),
      requiresLargeFileMode({ size: 10 * 1024 * 1024 + 1 }),
      requiresLargeFileMode({}),
      largeFileLabel({ name: 'movie.mkv', size: 20 * 1024 * 1024 }),
      largeFileLabel({}),
    ]);
    assert.deepEqual(got, [false, true, false, 'movie.mkv (20.0 MB)', 'file (0 B)']);
  });
});

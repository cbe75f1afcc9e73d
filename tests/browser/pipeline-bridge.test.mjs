// The page's bridge to the native commands, in the real page with a scripted shell: which
// namespace it finds, the exact argument object of every command, rejections passed on as the
// command's own text, the one progress listener per page load, and the share fall-backs.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startHarness } from './harness.mjs';

let h;
before(async () => {
  h = await startHarness();
});
after(() => h.stop());

// Runs fn in the page and answers { ok, value } or { ok: false, type, text } for a rejection,
// keeping apart a plain text rejection from an error object.
function settle(p, fn, arg) {
  return p.page.evaluate(
    async ([source, a]) => {
      try {
        // eslint-disable-next-line no-new-func
        const value = await new Function('a', `return (${source})(a);`)(a);
        return { ok: true, value };
      } catch (err) {
        return typeof err === 'string'
          ? { ok: false, type: 'string', text: err }
          : { ok: false, type: err && err.constructor ? err.constructor.name : typeof err, text: err && err.message };
      }
    },
    [fn.toString(), arg],
  );
}

const argsOf = async (p, name) => (await p.invocations(name)).map((c) => c.args);

describe('finding the shell', () => {
  test('current namespace first, then the older one, else none', async () => {
    const cases = [
      { title: 'both namespaces', core: true, ipc: true, want: 'core' },
      { title: 'only the older namespace', core: false, ipc: true, want: 'ipc' },
      { title: 'neither', core: false, ipc: false, want: null },
    ];
    for (const c of cases) {
      const p = await h.openPage({
        init: `window.__TARVO_SHELL__ = {
          ${c.core ? "core: { invoke: async (name) => 'core ' + name }," : ''}
          ${c.ipc ? "ipc: { invoke: async (name) => 'ipc ' + name }," : ''}
          event: window.__TARVO_SHELL__.event,
        };`,
      });
      const seen = await p.page.evaluate(async () => {
        const invoke = shellInvoke();
        return {
          answer: invoke ? await invoke('x', {}) : null,
          desktop: hasDesktopLargeFileMode(),
          native: hasNativeLargeFileMode(),
        };
      });
      assert.deepEqual(
        seen,
        { answer: c.want && `${c.want} x`, desktop: c.want !== null, native: c.want !== null },
        c.title,
      );
      await p.close();
    }
  });

  test('an Android user agent is never desktop mode, whatever the shell offers', async () => {
    const p = await h.openPage({
      init: () => {
        Object.defineProperty(Navigator.prototype, 'userAgent', { get: () => 'Mozilla/5.0 (Linux; aNdRoId 14)' });
      },
    });
    const seen = await p.page.evaluate(async () => ({
      invoke: typeof shellInvoke(),
      desktop: hasDesktopLargeFileMode(),
      pick: await desktopPickFiles('file'),
      save: await desktopSaveFile('a.txt', [1], 'text'),
    }));
    assert.deepEqual(seen, { invoke: 'function', desktop: false, pick: false, save: false });
    for (const [fn, code] of [
      [() => nativeOpenSavedOutput('t'), 'OPEN_UNAVAILABLE'],
      [() => nativeOpenLargeInput('t'), 'OPEN_UNAVAILABLE'],
      [() => nativeOpenOutputFolder(), 'OPEN_FOLDER_UNAVAILABLE'],
      [() => nativeSaveTextFile('a.txt', 'x', 'text'), 'ANDROID_SAVE_UNAVAILABLE'],
    ]) {
      assert.deepEqual(await settle(p, fn), { ok: false, type: 'Error', text: code });
    }
    assert.deepEqual(await p.invocations(), []);
    await p.close();
  });
});

describe('argument objects', () => {
  test('every command gets exactly its keys', async () => {
    const p = await h.openPage({
      answers: {
        process_desktop_large_file: { resolve: 'desktop_job_1_2' },
        save_desktop_file: { resolve: '/home/u/Documents/Tarvo/text/x.txt' },
        open_desktop_saved_output: { resolve: 'SUCCESS' },
        open_desktop_large_input: { resolve: 'SUCCESS' },
        open_desktop_output_folder: { resolve: 'SUCCESS' },
      },
    });
    const answers = await p.page.evaluate(async () => {
      const out = {};
      out.job = await processNativeLargeFile('desktop_file_9', ' pass word ', 'decrypt');
      out.saveSpace = await desktopSaveFile('my notes.txt', new Uint8Array([0, 127, 255]), 'reports');
      out.saveEmpty = await desktopSaveFile('', undefined);
      out.textEmpty = await nativeSaveTextFile('', '');
      out.textAccent = await nativeSaveTextFile('TARVO_TEXT_RESULT.txt', 'é', 'text');
      out.openSaved = await nativeOpenSavedOutput('desktop_output_1');
      out.openSavedMissing = await nativeOpenSavedOutput();
      out.openInput = await nativeOpenLargeInput('desktop_file_1');
      session.mode = '';
      out.folderNone = await nativeOpenOutputFolder();
      session.mode = 'decrypt';
      await nativeOpenOutputFolder();
      session.mode = 'encrypt';
      await nativeOpenOutputFolder();
      return out;
    });
    assert.deepEqual(answers, {
      job: 'desktop_job_1_2',
      saveSpace: true,
      saveEmpty: true,
      textEmpty: undefined,
      textAccent: undefined,
      openSaved: undefined,
      openSavedMissing: undefined,
      openInput: undefined,
      folderNone: undefined,
    });
    assert.deepEqual(await argsOf(p, 'process_desktop_large_file'), [
      { token: 'desktop_file_9', password: ' pass word ', mode: 'decrypt' },
    ]);
    assert.deepEqual(await argsOf(p, 'save_desktop_file'), [
      { name: 'my_notes.txt', bytes: [0, 127, 255], category: 'reports' },
      { name: 'Tarvo_file', bytes: [], category: 'text' },
      { name: 'Tarvo_message.txt', bytes: [], category: 'text' },
      { name: 'TARVO_TEXT_RESULT.txt', bytes: [195, 169], category: 'text' },
    ]);
    assert.deepEqual(await argsOf(p, 'open_desktop_saved_output'), [{ token: 'desktop_output_1' }, { token: '' }]);
    assert.deepEqual(await argsOf(p, 'open_desktop_large_input'), [{ token: 'desktop_file_1' }]);
    assert.deepEqual(await argsOf(p, 'open_desktop_output_folder'), [
      { category: 'encrypted' },
      { category: 'decrypted' },
      { category: 'encrypted' },
    ]);
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test('rejections reach the caller as the command text itself', async () => {
    const p = await h.openPage({
      answers: {
        pick_desktop_files: { reject: 'CANCEL' },
        process_desktop_large_file: { reject: 'Large file not found' },
        save_desktop_file: { reject: 'Tarvo DESKTOP SAVE: Permission denied (os error 13)' },
        open_desktop_saved_output: { reject: 'DESKTOP_OUTPUT_NOT_FOUND' },
        open_desktop_large_input: { reject: 'DESKTOP_OPEN_FAILED: No such file or directory (os error 2)' },
        open_desktop_output_folder: { reject: 'DESKTOP_SAVE_UNAVAILABLE' },
      },
    });
    const cases = [
      [() => desktopPickFiles('file'), 'CANCEL'],
      [() => processNativeLargeFile('t', 'p', 'encrypt'), 'Large file not found'],
      [() => nativeSaveTextFile('a.txt', 'x', 'text'), 'Tarvo DESKTOP SAVE: Permission denied (os error 13)'],
      [() => nativeOpenSavedOutput(), 'DESKTOP_OUTPUT_NOT_FOUND'],
      [() => nativeOpenLargeInput('t'), 'DESKTOP_OPEN_FAILED: No such file or directory (os error 2)'],
      [() => nativeOpenOutputFolder(), 'DESKTOP_SAVE_UNAVAILABLE'],
    ];
    for (const [fn, text] of cases) {
      assert.deepEqual(await settle(p, fn), { ok: false, type: 'string', text });
    }
    // a cancelled pick hands nothing to the input list
    assert.deepEqual(await p.page.evaluate(() => session.files.length), 0);
    await p.close();
  });

  test('without a shell: the bridge fails with its own codes', async () => {
    const p = await h.openPage({ shell: false });
    assert.deepEqual(await settle(p, () => desktopPickFiles()), { ok: true, value: false });
    assert.deepEqual(await settle(p, () => processNativeLargeFile('t', 'p', 'encrypt')), {
      ok: false,
      type: 'Error',
      text: 'DESKTOP_LARGE_FILE_UNAVAILABLE',
    });
    assert.deepEqual(await settle(p, () => nativeOpenOutputFolder()), {
      ok: false,
      type: 'Error',
      text: 'OPEN_FOLDER_UNAVAILABLE',
    });
    await p.close();
  });
});

describe('picking', () => {
  test('records are handed on one at a time, in answer order, with their defaults', async () => {
    const p = await h.openPage({
      answers: {
        pick_desktop_files: [
          {
            resolve: [
              { name: 'a.jpg', mime: 'image/jpeg', size: 10, bytes: [], nativeLarge: true, token: 'desktop_file_a', thumbnail: '' },
              { name: 'b.bin', mime: '', size: 20, bytes: [], nativeLarge: true, token: 'desktop_file_b' },
              { name: 'c.txt', bytes: [], nativeLarge: true, token: 'desktop_file_c', thumbnail: '' },
            ],
          },
          { resolve: [] },
        ],
      },
    });
    const seen = await p.page.evaluate(async () => {
      const log = [];
      // a slow hook: the next record may only come once the previous one is done
      window.__tarvoLargeFilePicked = async (record) => {
        log.push(`start ${record.token}`);
        await new Promise((r) => setTimeout(r, 30));
        log.push({ ...record });
        log.push(`end ${record.token}`);
      };
      const first = await desktopPickFiles();
      const second = await desktopPickFiles('photo');
      return { first, second, log };
    });
    assert.deepEqual(seen, {
      first: true,
      second: true,
      log: [
        'start desktop_file_a',
        { token: 'desktop_file_a', name: 'a.jpg', type: 'image/jpeg', size: 10, thumbnail: '' },
        'end desktop_file_a',
        'start desktop_file_b',
        { token: 'desktop_file_b', name: 'b.bin', type: 'application/octet-stream', size: 20, thumbnail: '' },
        'end desktop_file_b',
        'start desktop_file_c',
        { token: 'desktop_file_c', name: 'c.txt', type: 'application/octet-stream', size: 0, thumbnail: '' },
        'end desktop_file_c',
      ],
    });
    assert.deepEqual(await argsOf(p, 'pick_desktop_files'), [{ kind: 'file' }, { kind: 'photo' }]);
    await p.close();
  });
});

describe('progress listener', () => {
  test('asked for once per page load, before the first command, and again after a reload', async () => {
    const p = await h.openPage({
      answers: {
        pick_desktop_files: { resolve: [] },
        process_desktop_large_file: { resolve: 'desktop_job_1' },
      },
    });
    assert.equal((await p.invocations('plugin:event|listen')).length, 0);
    await p.page.evaluate(async () => {
      await desktopPickFiles('file');
      await processNativeLargeFile('t1', 'pw', 'encrypt');
      await desktopPickFiles('video');
      await processNativeLargeFile('t2', 'pw', 'encrypt');
    });
    const calls = (await p.invocations()).map((c) => c.name);
    assert.equal(calls[0], 'plugin:event|listen');
    assert.deepEqual(calls.filter((n) => n === 'plugin:event|listen'), ['plugin:event|listen']);
    assert.deepEqual(await argsOf(p, 'plugin:event|listen'), [{ event: 'tarvo_large_file_progress' }]);
    assert.equal(await p.page.evaluate(() => desktopLargeListenerReady), true);

    // each event's payload goes to the hook; an event without payload as an empty record
    const payloads = await p.page.evaluate(() => {
      const seen = [];
      window.__tarvoLargeFileProgress = (payload) => seen.push(payload);
      window.__TARVO_TEST__.emit('tarvo_large_file_progress', { jobId: 'j', state: 'running', processed: 1, total: 2 });
      window.__TARVO_TEST__.emit('tarvo_large_file_progress', undefined);
      return seen;
    });
    assert.deepEqual(payloads, [{ jobId: 'j', state: 'running', processed: 1, total: 2 }, {}]);

    await p.reload();
    await p.page.evaluate(() => desktopPickFiles('file'));
    assert.equal((await p.invocations('plugin:event|listen')).length, 1);
    await p.close();
  });

  test('no listen function yet: nothing is asked and the flag stays down until there is one', async () => {
    const p = await h.openPage({
      answers: { pick_desktop_files: { resolve: [] } },
      init: () => {
        window.__savedEvent = window.__TARVO_SHELL__.event;
        window.__TARVO_SHELL__.event = {};
      },
    });
    const flags = await p.page.evaluate(async () => {
      await desktopPickFiles('file');
      const before = desktopLargeListenerReady;
      window.__TARVO_SHELL__.event = window.__savedEvent;
      await desktopPickFiles('file');
      await desktopPickFiles('file');
      return [before, desktopLargeListenerReady];
    });
    assert.deepEqual(flags, [false, true]);
    assert.equal((await p.invocations('plugin:event|listen')).length, 1);
    await p.close();
  });

  test('a refused registration is asked for again at the next pick', async () => {
    const p = await h.openPage({
      answers: {
        'plugin:event|listen': [{ reject: 'event.listen not allowed' }, { resolve: 7 }],
        pick_desktop_files: { resolve: [] },
      },
    });
    await p.page.evaluate(() => desktopPickFiles('file'));
    await p.page.waitForFunction(() => desktopLargeListenerReady === false);
    await p.page.evaluate(async () => {
      await desktopPickFiles('file');
      await desktopPickFiles('file');
    });
    assert.equal((await p.invocations('plugin:event|listen')).length, 2);
    assert.equal(await p.emit('tarvo_large_file_progress', { state: 'running' }), 1);
    await p.close();
  });
});

describe('sharing', () => {
  const shareStub = (acceptFiles) => `
    window.__shared = [];
    navigator.share = async (data) => { window.__shared.push({
      text: data.text, title: data.title,
      files: (data.files || []).map((f) => ({ name: f.name, type: f.type, size: f.size })),
    }); };
    navigator.canShare = (data) => ${acceptFiles} || !data.files;
  `;

  test('text and text-file shares through the web share interface', async () => {
    const cases = [
      {
        title: 'accepts files',
        init: shareStub(true),
        want: [{ text: 'hello', title: undefined, files: [] }, { text: undefined, title: 'my_report.txt', files: [{ name: 'my_report.txt', type: 'text/plain', size: 4 }] }],
      },
      {
        title: 'refuses files',
        init: shareStub(false),
        want: [{ text: 'hello', title: undefined, files: [] }, { text: 'body', title: 'my_report.txt', files: [] }],
      },
    ];
    for (const c of cases) {
      const p = await h.openPage({ init: c.init });
      const shared = await p.page.evaluate(async () => {
        await shareTextBestEffort('hello');
        await shareTextFileBestEffort('my report.txt', 'body');
        return window.__shared;
      });
      assert.deepEqual(shared, c.want, c.title);
      await p.close();
    }
  });

  test('failures: empty text, no share interface, a dismissed sheet, a saved output', async () => {
    const p = await h.openPage({ init: () => { delete Navigator.prototype.share; delete Navigator.prototype.canShare; } });
    assert.deepEqual(await settle(p, () => shareTextBestEffort('')), { ok: false, type: 'Error', text: 'SHARE_EMPTY' });
    assert.deepEqual(await settle(p, () => shareTextBestEffort('x')), {
      ok: false,
      type: 'Error',
      text: 'ANDROID_SHARE_UNAVAILABLE',
    });
    assert.deepEqual(await settle(p, () => shareTextFileBestEffort('', 'x')), {
      ok: false,
      type: 'Error',
      text: 'ANDROID_SHARE_UNAVAILABLE',
    });
    // raised at once, not as a rejected promise
    const direct = await p.page.evaluate(() => {
      try {
        const r = nativeShareSavedOutput('desktop_output_1');
        return `returned ${typeof r}`;
      } catch (err) {
        return `threw ${err.message}`;
      }
    });
    assert.equal(direct, 'threw ANDROID_SHARE_UNAVAILABLE');
    await p.page.evaluate(() => {
      navigator.share = () => Promise.reject(new DOMException('Share canceled', 'AbortError'));
    });
    assert.deepEqual(await settle(p, () => shareTextBestEffort('x')), {
      ok: false,
      type: 'DOMException',
      text: 'Share canceled',
    });
    await p.close();
  });
});

// LOCK and UNLOCK runs in the real page, driven like a user (password, mode card, ATTACH, LOCK)
// with the scripted shell standing in for the native side and its progress events.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startHarness } from './harness.mjs';

const ACCEPTED = JSON.stringify({
  version: 'TARVO_TERMS_2026_07_03_V2',
  accepted: true,
  language: 'en',
  acceptedAt: '2026-07-03T10:00:00.000Z',
});
const EVENT = 'tarvo_large_file_progress';

let h;
before(async () => {
  h = await startHarness();
});
after(() => h.stop());

// One click event, as a keyboard press delivers it, so that each press runs its action once:
// the dispatcher swallows the click after a pointer release only within 450 ms, and a loaded
// machine can take longer than that between the two.
const press = (p, selector) => p.page.$eval(selector, (el) => el.click());

function picked(files) {
  return files.map((f, i) => ({
    name: f.name,
    mime: f.mime || '',
    size: f.size,
    bytes: [],
    nativeLarge: true,
    token: `desktop_file_${i + 1}`,
    thumbnail: '',
  }));
}

function progress(state, fields = {}) {
  return {
    jobId: 'desktop_job_x',
    state,
    processed: 0,
    total: 0,
    message: '',
    outputName: '',
    outputToken: '',
    outputType: '',
    thumbnail: '',
    ...fields,
  };
}

const done = (outputName, outputToken, total, outputType = 'text/plain') =>
  progress('done', { processed: total, total, message: 'Saved', outputName, outputToken, outputType });

// Password, START, then the mode card: the page is on the dashboard with the mode chosen.
async function openInMode(mode, answers = {}, files = []) {
  const p = await h.openPage({
    storage: { tarvo_terms_acceptance: ACCEPTED },
    answers: { pick_desktop_files: { resolve: picked(files) }, save_desktop_file: { resolve: '/saved' }, ...answers },
  });
  await p.page.fill('#p', 'pw');
  await press(p, '#btn-start');
  await press(p, `.mode-card[data-action="mode-${mode}"]`);
  await p.page.waitForFunction((m) => session.mode === m, mode);
  if (files.length) {
    await press(p, '#btn-attach');
    await p.page.waitForFunction((n) => session.files.length === n, files.length);
  }
  await recordLoaderLabels(p);
  return p;
}

// Every text written into the loader's label, also those replaced within the same task.
function recordLoaderLabels(p) {
  return p.page.evaluate(() => {
    const label = document.getElementById('loader-status');
    const native = Object.getOwnPropertyDescriptor(Node.prototype, 'textContent');
    window.__labels = [];
    Object.defineProperty(label, 'textContent', {
      configurable: true,
      get() {
        return native.get.call(this);
      },
      set(value) {
        window.__labels.push(String(value));
        native.set.call(this, value);
      },
    });
  });
}

// Emits one event and reads the label in the same task, before any timer can repaint it.
function emitAndRead(p, payload) {
  return p.page.evaluate(
    ([name, data]) => {
      window.__TARVO_TEST__.emit(name, data);
      return document.getElementById('loader-status').textContent;
    },
    [EVENT, payload],
  );
}

function assertInOrder(seen, wanted) {
  let at = 0;
  for (const item of wanted) {
    const found = seen.indexOf(item, at);
    assert.ok(found >= 0, `expected ${JSON.stringify(item)} after position ${at} in ${JSON.stringify(seen)}`);
    at = found + 1;
  }
}

const decodeBytes = (bytes) => Buffer.from(bytes).toString('utf8');

async function alertText(p) {
  await p.page.waitForFunction(() => document.getElementById('app-alert').style.display === 'flex');
  return p.page.textContent('#app-alert-text');
}

const alertShown = (p) => p.page.evaluate(() => document.getElementById('app-alert').style.display === 'flex');

// Waits a little and checks that no further call of a command was made meanwhile.
async function assertNoMoreCalls(p, name, count) {
  await p.page.waitForTimeout(400);
  assert.equal((await p.invocations(name)).length, count, `${name} calls`);
}

function pageState(p) {
  return p.page.evaluate(() => ({
    out: document.getElementById('out').value,
    files: session.files.map((f) => ({ ...f })),
    results: session.results.map((r) => ({ ...r })),
    auditLog: session.auditLog.slice(),
    resultLog: document.getElementById('result-log').textContent,
    step4: document.getElementById('step-4').classList.contains('active'),
    loader: document.getElementById('loader').style.display,
    fileCards: document.querySelectorAll('#file-ui .f-card').length,
    resultCards: document.querySelectorAll('#res-ui .f-card').length,
    reportLink: document.getElementById('desktop-report-link').classList.contains('show'),
    labels: window.__labels.slice(),
  }));
}

describe('LOCK', () => {
  test('a message and two files: sealed text, one job at a time, saves, step 4 and the alert', async () => {
    const p = await openInMode(
      'encrypt',
      { process_desktop_large_file: [{ resolve: 'desktop_job_1' }, { resolve: 'desktop_job_2' }] },
      [
        { name: 'report.pdf', mime: 'application/pdf', size: 300 },
        { name: 'photo.JPG', mime: 'image/jpeg', size: 200 },
      ],
    );
    assert.deepEqual(await p.page.evaluate(() => session.files.map((f) => [f.name, f.type, f.size, f.tarvoKind])), [
      ['report.pdf', 'application/pdf', 300, 'pdf'],
      ['photo.JPG', 'image/jpeg', 200, 'image'],
    ]);
    await p.page.fill('#msg', 'hello world');
    await press(p, '#btn-process-main');

    const [first] = await p.waitForInvocation('process_desktop_large_file');
    assert.deepEqual(first.args, { token: 'desktop_file_1', password: 'pw', mode: 'encrypt' });
    // The run keeps the id of the job it started last, and an empty list of its own.
    await p.page.waitForFunction(() => session.largeJobId === 'desktop_job_1');
    assert.deepEqual(await p.page.evaluate(() => session.largeQueue), []);
    const sealed = await p.page.inputValue('#out');
    assert.match(sealed, /^TARVO-TEXT-V1:[A-Za-z0-9+/]+=*$/);
    const opened = await p.page.evaluate(async (t) => (await getCryptoCore()).decryptMessageText('pw', t), sealed);
    assert.equal(opened, 'hello world');
    await assertNoMoreCalls(p, 'process_desktop_large_file', 1);

    assert.equal(await emitAndRead(p, progress('running', { total: 300, message: 'Preparing' })), 'Preparing 0%');
    assert.equal(
      await emitAndRead(p, progress('running', { processed: 150, total: 300, message: 'Protecting' })),
      'Protecting 25%',
    );
    await assertNoMoreCalls(p, 'process_desktop_large_file', 1);
    await p.emit(EVENT, done('enc_report_v3.txt', 'desktop_output_1', 300));
    const calls = await p.waitForInvocation('process_desktop_large_file', 2);
    assert.deepEqual(calls[1].args, { token: 'desktop_file_2', password: 'pw', mode: 'encrypt' });
    await p.page.waitForFunction(() => session.largeJobId === 'desktop_job_2');
    assert.equal(
      await emitAndRead(p, progress('running', { processed: 200, total: 200, message: 'Protecting' })),
      'Protecting 100%',
    );
    await p.emit(EVENT, done('enc_photo_v3.txt', 'desktop_output_2', 200));

    assert.equal(await alertText(p), 'Process complete. Files: 2.');
    const saves = await p.invocations('save_desktop_file');
    assert.deepEqual(
      saves.map((s) => [s.args.name, s.args.category]),
      [
        ['TARVO_TEXT_RESULT.txt', 'text'],
        ['TARVO_VEXO_REPORT.txt', 'reports'],
      ],
    );
    assert.equal(decodeBytes(saves[0].args.bytes), sealed);
    const report = decodeBytes(saves[1].args.bytes);
    assert.equal(report, await p.page.evaluate(() => session.lastReport.text));
    for (const line of [
      'Operation          : ENCRYPT',
      'Text               : YES',
      'Batch Mode         : YES',
      'Input Files        : 2',
      'Output Files       : 2',
      'Input File         : photo.JPG',
      'Output File        : enc_photo_v3.txt',
      '           enc_report_v3.txt',
    ]) {
      assert.ok(report.split('\n').includes(line), `report line ${JSON.stringify(line)}`);
    }
    assert.match(report, /\n[^\n\]]+  MESSAGE ENCRYPTED\n/);
    assert.ok(!report.includes('hello world'), 'the report holds no message text');

    const state = await pageState(p);
    assert.equal(state.out, sealed);
    assert.equal(state.files.length, 2, 'LOCK keeps its inputs');
    assert.deepEqual(state.results, [
      { name: 'enc_report_v3.txt', type: 'text/plain', size: 300, nativeSaved: true, nativeOutputToken: 'desktop_output_1', thumbnail: '' },
      { name: 'enc_photo_v3.txt', type: 'text/plain', size: 200, nativeSaved: true, nativeOutputToken: 'desktop_output_2', thumbnail: '' },
    ]);
    assert.equal(state.auditLog.length, 3);
    assert.match(state.auditLog[0], /^\[[^\]]+\] MSG_LOCKED$/);
    assert.match(state.auditLog[1], /^\[[^\]]+\] FILE_LOCKED: enc_report_v3\.txt$/);
    assert.match(state.auditLog[2], /^\[[^\]]+\] FILE_LOCKED: enc_photo_v3\.txt$/);
    assert.equal(state.resultLog, 'Saved: TARVO_TEXT_RESULT.txt.\nReport saved: TARVO_VEXO_REPORT.txt.');
    assert.equal(state.step4, true);
    assert.equal(state.loader, 'none');
    assert.equal(state.resultCards, 2);
    assert.equal(state.reportLink, true);
    assertInOrder(state.labels, [
      'Processing... 0%',
      'Processing... 1%',
      'Preparing 0%',
      'Protecting 25%',
      'Saved 50%',
      'Processing... 51%',
      'Protecting 100%',
      'Saved 100%',
    ]);
    assert.ok(!state.labels.some((l) => l.startsWith('Processing... ') && Number.parseInt(l.slice(14), 10) > 99));
    assert.match(await p.page.evaluate(() => session.algoTime), /^\d+\.\d\ds$/);
    assert.deepEqual(await p.page.evaluate(() => [session.largeQueue, session.largeJobId]), [[], 'desktop_job_2']);
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test('the estimate climbs between events and never reaches 100%', async () => {
    const p = await openInMode('encrypt', { process_desktop_large_file: { resolve: 'desktop_job_1' } }, [
      { name: 'a.bin', size: 10 },
      { name: 'b.bin', size: 10 },
      { name: 'c.bin', size: 10 },
    ]);
    // Held before the run, so that the estimate's timer runs on the test clock: every tick of
    // 260 ms is a step of the test's own, however slowly the machine goes.
    await p.holdTime();
    await press(p, '#btn-process-main');
    await p.waitForInvocation('process_desktop_large_file');
    await p.emit(EVENT, done('enc_a_v3.txt', 'o1', 10));
    await p.waitForInvocation('process_desktop_large_file', 2);
    await p.emit(EVENT, done('enc_b_v3.txt', 'o2', 10));
    await p.waitForInvocation('process_desktop_large_file', 3);
    const readLabels = () => p.page.evaluate(() => window.__labels.slice());
    // 34 ticks of 260 ms bring a file's estimate to its cap of 85
    await p.page.clock.runFor(33 * 260);
    assert.equal((await readLabels()).at(-1), 'Processing... 94%');
    await p.page.clock.runFor(260);
    assert.equal((await readLabels()).at(-1), 'Processing... 95%');
    await p.page.clock.runFor(10 * 260);
    const labels = await readLabels();
    assert.equal(labels.at(-1), 'Processing... 95%', 'the estimate stays at its cap');
    assertInOrder(labels, [
      'Processing... 0%',
      'Saved 33%',
      'Processing... 34%',
      'Saved 67%',
      'Processing... 67%',
      'Processing... 68%',
      'Processing... 95%',
    ]);
    await p.emit(EVENT, done('enc_c_v3.txt', 'o3', 10));
    // The results are saved first; the completion alert then waits for a timer of its own.
    await p.page.waitForFunction(() => document.getElementById('step-4').classList.contains('active'));
    await p.page.clock.runFor(0);
    assert.equal(await alertText(p), 'Process complete. Files: 3.');
    assert.equal((await p.page.evaluate(() => window.__labels.slice())).at(-1), 'Saved 100%');
    await p.close();
  });
});

describe('UNLOCK', () => {
  test('a protected message and two containers: opened text, restored outputs, inputs emptied', async () => {
    const p = await openInMode('decrypt', { process_desktop_large_file: { resolve: 'desktop_job_1' } }, [
      { name: 'enc_a_v3.txt', mime: 'text/plain', size: 1500 },
      { name: 'enc_b_v3.jpg', mime: 'text/plain', size: 2500 },
    ]);
    assert.deepEqual(await p.page.evaluate(() => session.files.map((f) => f.tarvoKind)), ['tarvo-package', 'tarvo-package']);
    const sealed = await p.page.evaluate(async () => (await getCryptoCore()).encryptMessageText('pw', 'secret note'));
    await p.page.fill('#msg', `\n  ${sealed}\n`);
    await press(p, '#btn-process-main');
    await p.waitForInvocation('process_desktop_large_file');
    assert.equal(await p.page.inputValue('#out'), 'secret note');
    assert.equal(
      await emitAndRead(p, progress('running', { processed: 1000, total: 1000, message: 'Opening' })),
      'Opening 50%',
    );
    await p.emit(EVENT, done('a.pdf', 'desktop_output_1', 1000, 'application/pdf'));
    await p.waitForInvocation('process_desktop_large_file', 2);
    await p.emit(EVENT, done('b.png', 'desktop_output_2', 2000, 'image/png'));
    assert.equal(await alertText(p), 'Process complete. Files: 2.');

    const jobs = await p.invocations('process_desktop_large_file');
    assert.deepEqual(jobs.map((c) => c.args.mode), ['decrypt', 'decrypt']);
    const saves = await p.invocations('save_desktop_file');
    assert.equal(saves.length, 2);
    assert.equal(decodeBytes(saves[0].args.bytes), 'secret note');
    assert.ok(decodeBytes(saves[1].args.bytes).includes('\nOperation          : DECRYPT\n'));

    const state = await pageState(p);
    assert.deepEqual(state.files, []);
    assert.equal(state.fileCards, 0);
    assert.deepEqual(state.results.map((r) => [r.name, r.type, r.size]), [
      ['a.pdf', 'application/pdf', 1000],
      ['b.png', 'image/png', 2000],
    ]);
    assert.match(state.auditLog[0], /^\[[^\]]+\] MSG_UNLOCKED$/);
    assert.match(state.auditLog[1], /^\[[^\]]+\] FILE_UNLOCKED: a\.pdf$/);
    assert.match(state.auditLog[2], /^\[[^\]]+\] FILE_UNLOCKED: b\.png$/);
    assert.equal(state.step4, true);
    await p.close();
  });
});

describe('a run without files', () => {
  test('text only: sealed text, step 4 without an alert, then both saves in the result log', async () => {
    const p = await openInMode('encrypt');
    await p.page.fill('#msg', '   ');
    await press(p, '#btn-process-main');
    await p.waitForInvocation('save_desktop_file', 2);
    await p.page.waitForFunction(() => session.lastReport && session.reportGenerated);
    const state = await pageState(p);
    // white space alone is sealed as it stands
    const opened = await p.page.evaluate(async (t) => (await getCryptoCore()).decryptMessageText('pw', t), state.out);
    assert.equal(opened, '   ');
    assert.equal(state.step4, true);
    assert.equal(state.loader, 'none');
    assert.equal(await alertShown(p), false);
    assert.deepEqual(state.results, []);
    assert.equal(state.auditLog.length, 1);
    assert.equal(state.resultLog, 'Saved: TARVO_TEXT_RESULT.txt.\nReport saved: TARVO_VEXO_REPORT.txt.');
    assert.equal(state.reportLink, true);
    assert.deepEqual(await p.invocations('process_desktop_large_file'), []);
    const report = decodeBytes((await p.invocations('save_desktop_file'))[1].args.bytes).split('\n');
    for (const line of ['Status             : SUCCESS', 'Files              : NO', 'No files processed.', '    Files       : 0']) {
      assert.ok(report.includes(line), line);
    }
    await p.close();
  });

  test('no message and no files: the output stays, only the report is saved', async () => {
    const p = await openInMode('decrypt');
    await p.page.evaluate(() => {
      document.getElementById('out').value = 'kept from before';
    });
    await press(p, '#btn-process-main');
    await p.waitForInvocation('save_desktop_file', 2);
    const saves = await p.invocations('save_desktop_file');
    assert.deepEqual(saves.map((s) => s.args.name), ['TARVO_TEXT_RESULT.txt', 'TARVO_VEXO_REPORT.txt']);
    assert.equal(decodeBytes(saves[0].args.bytes), 'kept from before');
    const state = await pageState(p);
    assert.equal(state.out, 'kept from before');
    assert.deepEqual(state.auditLog, []);
    await p.close();
  });
});

describe('failures', () => {
  test('an error event in the middle abandons the queue', async () => {
    const p = await openInMode('encrypt', { process_desktop_large_file: { resolve: 'desktop_job_1' } }, [
      { name: 'a.bin', size: 10 },
      { name: 'b.bin', size: 10 },
      { name: 'c.bin', size: 10 },
    ]);
    await p.page.fill('#msg', 'note');
    await press(p, '#btn-process-main');
    await p.waitForInvocation('process_desktop_large_file');
    await p.emit(EVENT, done('enc_a_v3.txt', 'desktop_output_1', 10));
    await p.waitForInvocation('process_desktop_large_file', 2);
    await p.emit(EVENT, progress('error', { message: 'Wrong password or damaged V3 file' }));
    assert.equal(await alertText(p), 'Error: Wrong password or damaged V3 file');
    await assertNoMoreCalls(p, 'process_desktop_large_file', 2);
    const state = await pageState(p);
    assert.equal(state.loader, 'none');
    assert.equal(state.step4, false);
    assert.equal(state.results.length, 1);
    assert.equal(state.resultCards, 1);
    assert.match(state.out, /^TARVO-TEXT-V1:/);
    assert.deepEqual(await p.invocations('save_desktop_file'), []);
    assert.deepEqual(await p.page.evaluate(() => session.mixedFileQueue.map((f) => f.token)), ['desktop_file_3']);
    await p.close();
  });

  test('an error event without a message says "Processing failed"', async () => {
    const p = await openInMode('encrypt', { process_desktop_large_file: { resolve: 'j' } }, [{ name: 'a.bin', size: 1 }]);
    await press(p, '#btn-process-main');
    await p.waitForInvocation('process_desktop_large_file');
    await p.emit(EVENT, progress('error'));
    assert.equal(await alertText(p), 'Error: Processing failed');
    await p.close();
  });

  test('events that arrive before the job id still drive the run', async () => {
    const p = await openInMode('encrypt', { process_desktop_large_file: { hold: true } }, [
      { name: 'a.bin', size: 4 },
      { name: 'b.bin', size: 4 },
    ]);
    await press(p, '#btn-process-main');
    await p.waitForInvocation('process_desktop_large_file');
    assert.equal(await emitAndRead(p, progress('running', { total: 4, message: 'Preparing' })), 'Preparing 0%');
    await p.emit(EVENT, done('enc_a_v3.txt', 'desktop_output_1', 4));
    await p.waitForInvocation('process_desktop_large_file', 2);
    await p.emit(EVENT, done('enc_b_v3.txt', 'desktop_output_2', 4));
    assert.equal(await alertText(p), 'Process complete. Files: 2.');
    assert.equal((await p.held('process_desktop_large_file')).length, 2);
    assert.equal(await p.release('process_desktop_large_file', { resolve: 'desktop_job_1' }), true);
    assert.equal(await p.release('process_desktop_large_file', { resolve: 'desktop_job_2' }), true);
    await p.page.waitForTimeout(100);
    const state = await pageState(p);
    assert.equal(state.results.length, 2);
    assert.equal(state.step4, true);
    assert.equal((await p.invocations('save_desktop_file')).length, 1, 'no text: the report alone');
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test('the memory guard counts earlier outputs before the run empties them', async () => {
    const cases = [
      { title: 'text-only, 1969 MiB of earlier outputs', files: [], earlier: 1969, refused: true },
      { title: 'text-only, 1968 MiB of earlier outputs', files: [], earlier: 1968, refused: false },
      { title: 'with a file, 1969 MiB of earlier outputs', files: [{ name: 'a.bin', size: 1 }], earlier: 1969, refused: true },
    ];
    for (const c of cases) {
      const p = await openInMode('encrypt', { process_desktop_large_file: { resolve: 'j' } }, c.files);
      // the harness hands the page over after start-up has set the limit from the device
      await p.page.evaluate((earlier) => {
        session.ramLimit = 2048 * 1024 * 1024;
        session.results = [{ name: 'old.txt', type: 'text/plain', size: earlier * 1024 * 1024, nativeSaved: true, nativeOutputToken: 'o', thumbnail: '' }];
      }, c.earlier);
      await press(p, '#btn-process-main');
      if (c.refused) {
        assert.equal(
          await alertText(p),
          'Error: This session cannot start safely. Needed: 2049.0 MB. Limit: 2048.0 MB. Remove files or choose a smaller job.',
          c.title,
        );
        const state = await pageState(p);
        assert.equal(state.results.length, 1, c.title);
        assert.equal(state.loader, 'none', c.title);
        await assertNoMoreCalls(p, 'process_desktop_large_file', 0);
      } else {
        await p.page.waitForFunction(() => document.getElementById('step-4').classList.contains('active'));
        assert.equal((await pageState(p)).results.length, 0, c.title);
      }
      await p.close();
    }
  });

  test('a failed save goes to the result log; the run still completes', async () => {
    const p = await openInMode(
      'encrypt',
      {
        process_desktop_large_file: { resolve: 'j' },
        save_desktop_file: { reject: 'DESKTOP_SAVE_UNAVAILABLE' },
      },
      [{ name: 'a.bin', size: 5 }],
    );
    await p.page.fill('#msg', 'note');
    await press(p, '#btn-process-main');
    await p.waitForInvocation('process_desktop_large_file');
    await p.emit(EVENT, done('enc_a_v3.txt', 'desktop_output_1', 5));
    assert.equal(await alertText(p), 'Process complete.');
    const state = await pageState(p);
    assert.equal(state.resultLog, 'Error: DESKTOP_SAVE_UNAVAILABLE');
    assert.equal(state.step4, true);
    assert.equal((await p.invocations('save_desktop_file')).length, 1, 'the report is not tried after the text failed');
    assert.deepEqual(
      await p.page.evaluate(() => [session.textResultSaved, session.reportGenerated]),
      [false, false],
    );
    await p.close();
  });

  test('a failed report save is logged after the text result line', async () => {
    const p = await openInMode('encrypt', {
      save_desktop_file: [{ resolve: '/t' }, { reject: 'Tarvo DESKTOP DIR: Permission denied (os error 13)' }],
    });
    await p.page.fill('#msg', 'note');
    await press(p, '#btn-process-main');
    await p.page.waitForFunction(() => session.activityLog.length === 2);
    const state = await pageState(p);
    assert.equal(state.resultLog, 'Saved: TARVO_TEXT_RESULT.txt.\nError: Tarvo DESKTOP DIR: Permission denied (os error 13)');
    assert.equal(await alertShown(p), false);
    await p.close();
  });

  test('failures of the start end with the error alert and start no job', async () => {
    const cases = [
      {
        title: 'the first job cannot be started',
        mode: 'encrypt',
        answers: { process_desktop_large_file: { reject: 'Large file not found' } },
        message: async () => 'note',
        want: 'Error: Large file not found',
        jobs: 1,
      },
      {
        title: 'UNLOCK with plain text',
        mode: 'decrypt',
        answers: {},
        message: async () => 'plain words',
        want: 'Error: UNLOCK accepts only Tarvo protected text. Choose LOCK for plain text.',
        jobs: 0,
      },
      {
        title: 'UNLOCK with white space only',
        mode: 'decrypt',
        answers: {},
        message: async () => '  \n ',
        want: 'Error: UNLOCK accepts only Tarvo protected text. Choose LOCK for plain text.',
        jobs: 0,
      },
      {
        title: 'UNLOCK with a wrong password',
        mode: 'decrypt',
        answers: {},
        message: (p) => p.page.evaluate(async () => (await getCryptoCore()).encryptMessageText('other', 'x')),
        want: 'Error: Wrong password or damaged encrypted data.',
        jobs: 0,
      },
    ];
    for (const c of cases) {
      const p = await openInMode(c.mode, c.answers, [
        { name: 'a.bin', size: 1 },
        { name: 'b.bin', size: 1 },
      ]);
      await p.page.fill('#msg', await c.message(p));
      await press(p, '#btn-process-main');
      assert.equal(await alertText(p), c.want, c.title);
      const state = await pageState(p);
      assert.equal(state.loader, 'none', c.title);
      assert.equal(state.step4, false, c.title);
      assert.equal((await p.invocations('process_desktop_large_file')).length, c.jobs, c.title);
      if (c.jobs === 1) {
        assert.match(state.out, /^TARVO-TEXT-V1:/, c.title);
        assert.deepEqual(await p.page.evaluate(() => session.mixedFileQueue.map((f) => f.token)), ['desktop_file_2']);
      } else {
        assert.deepEqual([state.out, state.results, state.auditLog], ['', [], []], c.title);
      }
      await p.close();
    }
  });

  test('a "done" after a wipe joins the new session: saves, then step 4 without an alert', async () => {
    const p = await openInMode('encrypt', { process_desktop_large_file: { resolve: 'j' } }, [{ name: 'a.bin', size: 9 }]);
    await p.page.fill('#msg', 'note');
    await press(p, '#btn-process-main');
    await p.waitForInvocation('process_desktop_large_file');
    await p.page.evaluate(() => clearWorkingMemory({ keepPass: true, targetStep: 2 }));
    await p.emit(EVENT, done('enc_a_v3.txt', 'desktop_output_1', 9));
    await p.waitForInvocation('save_desktop_file');
    await p.page.waitForFunction(() => document.getElementById('step-4').classList.contains('active'));
    const state = await pageState(p);
    assert.deepEqual(state.results.map((r) => r.name), ['enc_a_v3.txt']);
    assert.equal(state.loader, 'none');
    assert.equal(await alertShown(p), false);
    assert.deepEqual((await p.invocations('save_desktop_file')).map((s) => s.args.category), ['reports']);
    await p.close();
  });
});

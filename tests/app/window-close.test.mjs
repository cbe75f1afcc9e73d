// Closing the window ends the program with status 0, also while a file is being locked or
// unlocked: the job stops where it is and what it wrote stays. The window is closed as a window
// manager's close button does it (tarvo_wm_close), and the test build runs under
// exit-recorder.mjs, which tells how each start of it ended.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
  closeSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readSync,
  readdirSync,
  rmSync,
  statSync,
  truncateSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { REPO, TEST_APP, assertTestAppBuilt, buildDir, jsonLines, startDesktop } from './desktop.mjs';

const GIB = 1024 * 1024 * 1024;
const CLOSER = join(buildDir(), 'tests/app/tarvo_wm_close');
const RECORDER = join(REPO, 'tests/app/exit-recorder.mjs');
const PASSWORD = 'close-me 7';
// Closes per kind of job: without the fix about every second close of a running job crashed.
const CLOSES = 3;

const listDir = (path) => (existsSync(path) ? readdirSync(path).sort() : []);

// A file of `size` zero bytes that takes no room on the disk.
function sparseFile(path, size) {
  writeFileSync(path, '');
  truncateSync(path, size);
  return path;
}

// The last line of a file that may be large; a line is far shorter than the 16 MiB read.
function lastLine(path) {
  const size = statSync(path).size;
  const tail = Buffer.alloc(Math.min(size, 16 * 1024 * 1024));
  const fd = openSync(path, 'r');
  try {
    readSync(fd, tail, 0, tail.length, size - tail.length);
  } finally {
    closeSync(fd);
  }
  const lines = tail.toString('latin1').split('\n');
  return lines.at(-1) === '' ? lines.at(-2) ?? '' : lines.at(-1);
}

// Starts on the page: listens to the job events, picks `path` through the scripted dialog and
// starts a job on it; answers with the job id.
const START_JOB = `
  const [mode, password] = arguments;
  const shell = window.__TARVO_SHELL__;
  window.__closeTestEvents = [];
  shell.event
    .listen('tarvo_large_file_progress', (e) => {
      window.__closeTestEvents.push(typeof e.payload === 'string' ? JSON.parse(e.payload) : e.payload);
    })
    .then(() => shell.core.invoke('pick_desktop_files', { kind: 'file' }))
    .then((picked) => shell.core.invoke('process_desktop_large_file', { token: picked[0].token, password, mode }))
    .then((jobId) => done({ jobId }), (error) => done({ error: String(error) }));`;

test('closing the window ends the program with status 0, at rest and while a job runs', async (t) => {
  assertTestAppBuilt();
  assert.ok(existsSync(CLOSER), `the window closer is missing: ${CLOSER} (build the target tarvo_wm_close)`);
  const base = mkdtempSync(join(tmpdir(), 'tarvo-e2e-close-'));
  const home = join(base, 'home');
  const picks = join(base, 'picks');
  mkdirSync(home);
  mkdirSync(picks);
  const answer = join(base, 'dialog-answer.json');
  const exits = join(base, 'exits.jsonl');
  const encrypted = join(home, 'Documents', 'Tarvo', 'encrypted');
  const decrypted = join(home, 'Documents', 'Tarvo', 'decrypted');
  // One desktop for every start: its web-view profile carries what the page stored.
  const desktop = await startDesktop({
    width: 1440,
    height: 900,
    env: {
      USERPROFILE: home,
      TARVO_E2E_DIALOG_ANSWER: answer,
      TARVO_E2E_WRAPPED: TEST_APP,
      TARVO_E2E_EXIT_RECORD: exits,
    },
  });
  t.after(async () => {
    await desktop.stop();
    rmSync(base, { recursive: true, force: true });
  });

  const records = () => jsonLines(exits);

  // One start of the program; gives the session and its process id.
  async function start() {
    const before = records().length;
    const app = await desktop.startSession(RECORDER);
    const started = await app.waitFor(() => records()[before], { what: 'the program to start' });
    assert.equal(typeof started.pid, 'number', JSON.stringify(started));
    return { app, pid: started.pid, record: before + 1 };
  }

  // Closes the window as a window manager does and gives how the program ended.
  async function closeWindow({ app, pid, record }) {
    const sent = spawnSync(CLOSER, [String(pid), 'Tarvo'], { env: { ...process.env, DISPLAY: desktop.display }, encoding: 'utf8' });
    assert.equal(sent.status, 0, `tarvo_wm_close: ${sent.stderr}`);
    const ended = await app.waitFor(() => records()[record], { timeout: 30000, what: 'the program to end' });
    await app.close().catch(() => {}); // the driver's session went with the program
    return ended;
  }

  async function startJob(app, path, mode) {
    writeFileSync(answer, JSON.stringify({ paths: [path] }));
    const started = await app.executeAsync(START_JOB, mode, PASSWORD);
    assert.equal(typeof started.jobId, 'string', JSON.stringify(started));
    return started.jobId;
  }

  const jobEvents = (app) => app.execute('return window.__closeTestEvents.slice();');

  await t.test('at rest, at once after the terms are accepted: status 0, and the acceptance is kept', async () => {
    const run = await start();
    await run.app.waitFor(() => run.app.displayed('#terms-gate'), { what: 'the terms gate' });
    await run.app.click('#terms-accept-check');
    await run.app.click('#terms-gate [data-action="accept-terms"]');
    await run.app.waitFor(async () => !(await run.app.displayed('#terms-gate')), { what: 'the terms gate to close' });
    assert.deepEqual(await closeWindow(run), { code: 0, signal: null });

    const next = await start();
    const kept = JSON.parse(await next.app.execute("return localStorage.getItem('tarvo_terms_acceptance');"));
    assert.equal(kept?.accepted, true, JSON.stringify(kept));
    assert.equal(await next.app.displayed('#terms-gate'), false, 'the terms gate stays away');
    assert.deepEqual(await closeWindow(next), { code: 0, signal: null });
  });

  // The container the decryption closes open: 2 GiB of plain data, locked whole beforehand.
  let container;
  await t.test('a finished job, then a close at rest: status 0', async () => {
    const run = await start();
    const jobId = await startJob(run.app, sparseFile(join(picks, 'two-gib.bin'), 2 * GIB), 'encrypt');
    const last = await run.app.waitFor(
      async () => (await jobEvents(run.app)).find((e) => e.jobId === jobId && e.state !== 'running'),
      { timeout: 120000, interval: 500, what: 'the 2 GiB lock to end' },
    );
    assert.deepEqual([last.state, last.message], ['done', 'Saved']);
    container = join(encrypted, 'enc_two-gib_v3.txt');
    assert.ok(existsSync(container));
    assert.deepEqual(await closeWindow(run), { code: 0, signal: null });
  });

  const cases = [
    {
      mode: 'encrypt',
      job: 'an encryption job',
      // 16 GiB of zeros that take no room: the job cannot be near its end when the close comes.
      input: () => sparseFile(join(picks, 'sixteen-gib.bin'), 16 * GIB),
      folder: encrypted,
      output: 'enc_sixteen-gib_v3.txt',
      // Stopped where it was: no end line.
      cutShort: (path) => !lastLine(path).startsWith('END:'),
    },
    {
      mode: 'decrypt',
      job: 'a decryption job',
      input: () => container,
      folder: decrypted,
      output: 'two-gib.bin',
      cutShort: (path) => statSync(path).size < 2 * GIB,
    },
  ];
  for (const c of cases) {
    await t.test(`closed while ${c.job} runs, ${CLOSES} times: status 0 each time`, async () => {
      const input = c.input();
      for (let i = 1; i <= CLOSES; i += 1) {
        const run = await start();
        const jobId = await startJob(run.app, input, c.mode);
        // Into its blocks: the key is derived and the first block is through.
        const seen = await run.app.waitFor(async () => {
          const events = (await jobEvents(run.app)).filter((e) => e.jobId === jobId);
          return events.some((e) => e.state !== 'running' || e.processed > 0) ? events : null;
        }, { what: `the ${c.mode}ion job's first block` });
        assert.ok(seen.every((e) => e.state === 'running'), `the job ended before the close: ${JSON.stringify(seen.at(-1))}`);
        assert.deepEqual(await closeWindow(run), { code: 0, signal: null }, `close ${i}`);

        // What the job wrote stays in place, cut where the job stopped.
        assert.deepEqual(listDir(c.folder).filter((name) => join(c.folder, name) !== container), [c.output], `close ${i}`);
        const written = join(c.folder, c.output);
        assert.ok(c.cutShort(written), `close ${i}: the job was still running when the program ended`);
        rmSync(written); // room for the next close, and the same name again
      }
    });
  }
});

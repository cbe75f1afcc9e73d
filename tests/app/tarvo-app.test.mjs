// The whole program as a new user meets it: the test build of tarvo (the shipped program with
// scripted file dialogs and a recording opener) in a real window on a virtual screen, driven
// through WebKitWebDriver. Files are real, outputs land in a temporary user profile, and every
// step is photographed into TARVO_E2E_SHOTS, else into a new folder of this run's own in the
// temporary folder (tarvo-e2e-shots-*), one subfolder per test; the suite prints where.
//
// The program is desktop.mjs's TEST_APP.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  MIN_LOOKS,
  PageErrors,
  REPO,
  TEST_APP,
  assertTestAppBuilt,
  jsonLines,
  startDesktop,
  startTestApp,
} from './desktop.mjs';

// Two runs side by side (two checkouts, or two copies of the suite) never share a folder.
const SHOTS = process.env.TARVO_E2E_SHOTS || mkdtempSync(join(tmpdir(), 'tarvo-e2e-shots-'));
console.log(`screenshots go to ${SHOTS}`);

const MIB = 1024 * 1024;
const PASSWORD = 'Lozinka-šifra 7 ✓';
// Typed key by key, as a user would. Only characters of the Basic Multilingual Plane: the
// driver's key synthesis drops the others before they reach the page.
const MESSAGE = 'Zdravo, svete! Čćžšđ — Grüße aus Köln ☀ 日本語 Привет\nDruga linija.';
const PHOTO_NAME = 'Plaža: zalazak? sunca.png';

// What the program must make of each input, in pick order.
const INPUTS = [
  { name: 'empty.bin', container: 'enc_empty_v3.txt', restored: 'empty.bin', make: () => Buffer.alloc(0) },
  {
    name: 'random-25MiB.bin',
    container: 'enc_random-25MiB_v3.txt',
    restored: 'random-25MiB.bin',
    make: () => randomBytes(25 * MIB),
  },
  {
    name: PHOTO_NAME,
    container: 'enc_Plaža_ zalazak_ sunca_v3.txt',
    restored: 'Plaža_ zalazak_ sunca.png',
    make: () => readFileSync(join(REPO, 'icons', '128x128.png')),
  },
];

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const reportField = (key, value) => `${key.padEnd(18)} : ${value}`;
// One pixel of a PNG as [r, g, b], read by ImageMagick.
const pixelAt = (file, x, y) => execFileSync('convert', [file, '-crop', `1x1+${x}+${y}`, '-depth', '8', 'rgb:-']);
const listDir = (path) => (existsSync(path) ? readdirSync(path).sort() : []);

// The user's side of one run: a profile, the files to pick, and the logs of the test build.
function makeWorld() {
  const base = mkdtempSync(join(tmpdir(), 'tarvo-e2e-'));
  const home = join(base, 'home');
  const picks = join(base, 'picks');
  mkdirSync(join(home, 'Downloads'), { recursive: true });
  mkdirSync(picks);
  const files = INPUTS.map((input) => {
    const path = join(picks, input.name);
    const bytes = input.make();
    writeFileSync(path, bytes);
    return { ...input, path, size: bytes.length, sha: sha256(bytes) };
  });
  return {
    base,
    home,
    root: join(home, 'Documents', 'Tarvo'),
    files,
    answer: join(base, 'dialog-answer.json'),
    dialogLog: join(base, 'dialogs.jsonl'),
    openerLog: join(base, 'opened.jsonl'),
  };
}

// Page state as the user sees it; read only, every change goes through clicks and keys.
const PAGE_STATE = `
  const shown = (el) => !!el && getComputedStyle(el).display !== 'none' && el.getClientRects().length > 0;
  const alert = document.getElementById('app-alert');
  return {
    step: [...document.querySelectorAll('.step-page')].findIndex((p) => p.classList.contains('active')) + 1,
    alert: shown(alert) ? document.getElementById('app-alert-text').textContent : null,
    loader: shown(document.getElementById('loader')),
    loaderText: document.getElementById('loader-status').textContent,
    lightbox: shown(document.getElementById('lightbox')),
    counter: document.getElementById('lb-counter').textContent,
    termsGate: shown(document.getElementById('terms-gate')),
    out: document.getElementById('out').value,
    msg: document.getElementById('msg').value,
    resultLog: document.getElementById('result-log').textContent,
    files: session.files.map((f) => ({ name: f.name, size: f.size })),
    results: session.results.map((r) => ({ name: r.name, size: r.size, token: r.nativeOutputToken })),
    errors: window.__TARVO_E2E_PAGE_ERRORS__.slice(),
  };`;

class UserRun {
  constructor(app, world, shotDir, t) {
    this.app = app;
    this.world = world;
    this.shotDir = shotDir;
    this.t = t;
    this.shots = 0;
    this.lastShot = 'the start';
  }

  // Every look at the page also checks that it has reported no fault since it loaded, nor a
  // console line the test did not expect.
  async state() {
    const s = await this.app.execute(PAGE_STATE);
    const errors = this.app.unexpected(s.errors);
    if (errors.length > 0) throw new PageErrors(errors, `on step ${s.step}, after the shot ${this.lastShot}`);
    return s;
  }

  async until(predicate, what, timeout = 20000) {
    return this.app.waitFor(
      async () => {
        const s = await this.state();
        return predicate(s) ? s : null;
      },
      { timeout, what },
    );
  }

  // Saves a screenshot of the window once the page has drawn two frames since the last change.
  // With `painted`, the element of that selector must also be on screen, not only in the
  // document: a quarter of its width in, just below its top edge, the shot shows the element's
  // own background colour within a few seconds and MIN_LOOKS shots (software rendering can lag
  // behind the page).
  async shot(label, { painted } = {}) {
    this.shots += 1;
    const file = join(this.shotDir, `${String(this.shots).padStart(2, '0')}-${label}.png`);
    this.lastShot = label;
    const probe = painted
      ? await this.app.execute(
          `const el = document.querySelector(arguments[0]);
           const r = el.getBoundingClientRect();
           return { x: Math.round(r.left + r.width / 4), y: Math.round(r.top + 3),
                    colour: getComputedStyle(el).backgroundColor };`,
          painted,
        )
      : null;
    const expected = probe && probe.colour.match(/^rgb\((\d+), (\d+), (\d+)\)$/);
    if (probe) assert.ok(expected, `${painted} has an opaque background (${probe.colour})`);
    const deadline = Date.now() + 5000;
    for (let looks = 1; ; looks += 1) {
      await this.app.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
      writeFileSync(file, await this.app.screenshot());
      if (!probe) return;
      const seen = [...pixelAt(file, probe.x, probe.y)];
      if (seen.every((v, i) => Math.abs(v - Number(expected[i + 1])) <= 16)) return;
      assert.ok(
        Date.now() < deadline || looks < MIN_LOOKS,
        `${painted} is not on screen in ${label}: rgb(${seen.join(', ')}) at ${probe.x},${probe.y}, expected ${probe.colour}`,
      );
    }
  }

  // Pick files: the scripted dialog takes its answer from the file written just before.
  async attach(paths) {
    const before = jsonLines(this.world.dialogLog).length;
    const count = (await this.state()).files.length;
    writeFileSync(this.world.answer, JSON.stringify({ paths }));
    await this.app.click('#btn-attach');
    await this.app.waitFor(() => jsonLines(this.world.dialogLog).length > before, { what: 'the open dialog' });
    const dialog = jsonLines(this.world.dialogLog)[before];
    assert.equal(existsSync(this.world.answer), false, 'the dialog used its answer');
    await this.until((s) => s.files.length === count + paths.length, `${paths.length} more input cards`);
    return dialog;
  }

  async opened(action) {
    const before = jsonLines(this.world.openerLog).length;
    await action();
    try {
      await this.app.waitFor(() => jsonLines(this.world.openerLog).length > before, { what: 'a request to the opener' });
    } catch (err) {
      throw new Error(`${err.message}; the page shows ${JSON.stringify(await this.state())}`);
    }
    // A second request for one press would be a fault too; give it a moment to show.
    await new Promise((r) => setTimeout(r, 300));
    return jsonLines(this.world.openerLog).slice(before).map((line) => line.path);
  }

  async dismissAlert() {
    await this.app.click('#app-alert-actions button');
    await this.until((s) => s.alert === null, 'the alert to close');
  }

  // Presses LOCK or UNLOCK and follows the run to its completion alert.
  async runToOutput(label) {
    const started = Date.now();
    await this.app.click('#btn-process-main');
    await this.until((s) => s.loader || s.step === 4, 'the loader');
    const during = await this.state();
    if (during.loader) await this.shot(`${label}-progress`);
    const done = await this.until((s) => s.step === 4 && s.alert !== null, 'the output step and its alert', 180000);
    this.t.diagnostic(`${label} run: ${Date.now() - started} ms`);
    return done;
  }
}

const SIZES = [
  { width: 1440, height: 900 },
  { width: 1280, height: 720 },
];

for (const size of SIZES) {
  test(`lock and unlock a message and three files at ${size.width}x${size.height}`, async (t) => {
    assertTestAppBuilt();
    const world = makeWorld();
    const shotDir = join(SHOTS, `${size.width}x${size.height}`);
    rmSync(shotDir, { recursive: true, force: true });
    mkdirSync(shotDir, { recursive: true });
    const desktop = await startDesktop({
      ...size,
      env: {
        USERPROFILE: world.home,
        TARVO_E2E_DIALOG_ANSWER: world.answer,
        TARVO_E2E_DIALOG_LOG: world.dialogLog,
        TARVO_E2E_OPENER_LOG: world.openerLog,
      },
    });
    t.after(async () => {
      await desktop.stop();
      rmSync(world.base, { recursive: true, force: true });
    });

    const app = await desktop.startSession(TEST_APP);
    if (size.width !== 1440 || size.height !== 900) await app.setWindowRect({ x: 0, y: 0, ...size });
    await app.waitFor(
      async () => {
        const [w, h] = await app.execute('return [innerWidth, innerHeight];');
        return w === size.width && h === size.height;
      },
      { what: `a ${size.width}x${size.height} view` },
    );
    const user = new UserRun(app, world, shotDir, t);
    const enc = (name) => join(world.root, 'encrypted', name);

    // First start: the terms gate stands over step 1 until accepted.
    let s = await user.until((st) => st.termsGate, 'the terms gate');
    assert.equal(s.step, 1);
    await user.shot('terms-gate', { painted: '#terms-gate [data-action="accept-terms"]' });
    await app.click('#terms-accept-check');
    await app.click('#terms-gate [data-action="accept-terms"]');
    s = await user.until((st) => !st.termsGate, 'the terms gate to close');
    await user.shot('password');

    // Without a password START goes no further: the web view could not derive a key from one.
    await app.click('#btn-start');
    s = await user.until((st) => st.alert !== null, 'the password alert');
    assert.deepEqual([s.alert, s.step], ['Enter password first.', 1]);
    await user.dismissAlert();

    await app.type('#p', PASSWORD);
    assert.equal(await app.execute("return document.getElementById('p').value;"), PASSWORD);
    await app.click('#btn-start');
    await user.until((st) => st.step === 2, 'the mode step');
    await user.shot('mode');

    // LOCK: message and three files.
    await app.click('#step-2 [data-action="mode-encrypt"]');
    await user.until((st) => st.step === 3, 'the input step');
    await user.shot('lock-input-empty');
    await app.type('#msg', MESSAGE);
    s = await user.state();
    assert.equal(s.msg, MESSAGE);
    const dialog = await user.attach(world.files.map((f) => f.path));
    assert.equal(dialog.dialog, 'open');
    assert.equal(dialog.startFolder, join(world.home, 'Downloads'));
    assert.deepEqual(dialog.filters, []);
    s = await user.state();
    assert.deepEqual(
      s.files,
      world.files.map((f) => ({ name: f.name, size: f.size })),
    );
    await user.shot('lock-input-attached');

    // An input card opens the picked file itself.
    const inputCards = await app.findAll('#file-ui .f-card');
    assert.equal(inputCards.length, 3);
    await app.click(inputCards[2]);
    await user.until((st) => st.lightbox && st.counter === '3 / 3', 'the viewer on the third input');
    await user.shot('lock-input-viewer', { painted: '#lb-content-area' });
    assert.deepEqual(await user.opened(() => app.click('#lb-content-area')), [world.files[2].path]);
    await app.click('#lightbox [data-action="close-gallery"]');
    await user.until((st) => !st.lightbox, 'the viewer to close');

    s = await user.runToOutput('lock');
    assert.equal(s.alert, 'Process complete. Files: 3.');
    await user.shot('lock-complete-alert', { painted: '#app-alert-actions button' });
    await user.dismissAlert();
    s = await user.state();
    await user.shot('lock-output');

    // On disk: three containers, the text result and the report, under the expected names.
    assert.deepEqual(listDir(join(world.root, 'encrypted')), world.files.map((f) => f.container).sort());
    assert.deepEqual(listDir(join(world.root, 'text')), ['TARVO_TEXT_RESULT.txt']);
    assert.deepEqual(listDir(join(world.root, 'reports')), ['TARVO_VEXO_REPORT.txt']);
    assert.deepEqual(listDir(join(world.root, 'decrypted')), []);
    for (const f of world.files) {
      const head = readFileSync(enc(f.container)).subarray(0, 64).toString('latin1');
      assert.match(head, /^TARVO-FILE-V3\nHEADER:/, f.container);
    }
    const protectedText = readFileSync(join(world.root, 'text', 'TARVO_TEXT_RESULT.txt'), 'utf8');
    assert.match(protectedText, /^TARVO-TEXT-V1:[A-Za-z0-9+/]+=*$/);
    assert.equal(s.out, protectedText, 'the saved text result is the one shown');
    const lockReport = readFileSync(join(world.root, 'reports', 'TARVO_VEXO_REPORT.txt'), 'utf8');
    for (const line of [
      reportField('Operation', 'ENCRYPT'),
      reportField('Text', 'YES'),
      reportField('Input Files', 3),
      reportField('Output Files', 3),
      ...world.files.flatMap((f) => [reportField('Input File', f.name), reportField('Output File', f.container)]),
    ]) {
      assert.ok(lockReport.split('\n').includes(line), `the report has the line "${line}"`);
    }
    for (const secret of [PASSWORD, 'Zdravo', 'Grüße']) assert.ok(!lockReport.includes(secret), `the report leaks "${secret}"`);
    assert.ok(!protectedText.includes('Zdravo'));
    assert.deepEqual(
      s.results.map((r) => ({ name: r.name, size: r.size })),
      world.files.map((f) => ({ name: f.container, size: f.size })),
    );
    assert.match(s.resultLog, /Saved: TARVO_TEXT_RESULT\.txt\.\nReport saved: TARVO_VEXO_REPORT\.txt\./);

    // The folder button and the gallery reach the opener with the right paths.
    assert.deepEqual(await user.opened(() => app.click('#btn-dl-all')), [join(world.root, 'encrypted')]);
    const resultCards = await app.findAll('#desktop-file-panel .f-card');
    assert.equal(resultCards.length, 3, 'the output panel shows a card per container');
    await app.click(resultCards[2]);
    await user.until((st) => st.lightbox && st.counter === '3 / 3', 'the viewer on the third output');
    await user.shot('lock-output-viewer', { painted: '#lb-content-area' });
    assert.deepEqual(await user.opened(() => app.click('#lb-content-area')), [enc(world.files[2].container)]);
    await app.click('#lb-prev');
    await user.until((st) => st.counter === '2 / 3', 'the second output');
    assert.deepEqual(await user.opened(() => app.click('#lb-content-area')), [enc(world.files[1].container)]);
    await app.click('#lightbox [data-action="close-gallery"]');
    await user.until((st) => !st.lightbox, 'the viewer to close');
    await app.click('#desktop-report-link');
    await user.until((st) => st.lightbox && st.counter === 'TARVO_VEXO_REPORT.txt', 'the report view');
    const shownReport = await app.execute("return document.querySelector('#lb-content-area pre').textContent;");
    assert.equal(shownReport, lockReport, 'the report shown is the one saved');
    await user.shot('lock-report', { painted: '#lb-content-area' });
    await app.click('#lightbox [data-action="close-gallery"]');
    await user.until((st) => !st.lightbox, 'the report view to close');

    // START OVER, then UNLOCK the containers and the protected text with the same password.
    await app.click('#step-2 .desktop-side-btn[data-action="new-session"]');
    s = await user.until((st) => st.step === 2, 'the mode step after START OVER');
    assert.deepEqual([s.files, s.results, s.out, s.msg], [[], [], '', '']);
    await user.shot('start-over');
    await app.click('#step-2 [data-action="mode-decrypt"]');
    await user.until((st) => st.step === 3, 'the input step');
    await app.type('#msg', protectedText);
    await user.attach(world.files.map((f) => enc(f.container)));
    await user.shot('unlock-input');
    s = await user.runToOutput('unlock');
    assert.equal(s.alert, 'Process complete. Files: 3.');
    await user.shot('unlock-complete-alert', { painted: '#app-alert-actions button' });
    await user.dismissAlert();
    s = await user.state();
    await user.shot('unlock-output');

    assert.equal(s.out, MESSAGE, 'the message came back');
    assert.deepEqual(s.files, [], 'an UNLOCK run empties the input list');
    assert.deepEqual(listDir(join(world.root, 'decrypted')), world.files.map((f) => f.restored).sort());
    for (const f of world.files) {
      const restored = readFileSync(join(world.root, 'decrypted', f.restored));
      assert.equal(restored.length, f.size, f.restored);
      assert.equal(sha256(restored), f.sha, `${f.restored} is byte-identical to ${f.name}`);
    }
    assert.deepEqual(listDir(join(world.root, 'text')), ['TARVO_TEXT_RESULT.txt', 'TARVO_TEXT_RESULT_002.txt']);
    assert.equal(readFileSync(join(world.root, 'text', 'TARVO_TEXT_RESULT_002.txt'), 'utf8'), MESSAGE);
    assert.deepEqual(listDir(join(world.root, 'reports')), ['TARVO_VEXO_REPORT.txt', 'TARVO_VEXO_REPORT_002.txt']);
    const unlockReport = readFileSync(join(world.root, 'reports', 'TARVO_VEXO_REPORT_002.txt'), 'utf8').split('\n');
    assert.ok(unlockReport.includes(reportField('Operation', 'DECRYPT')));
    for (const f of world.files) assert.ok(unlockReport.includes(reportField('Output File', f.restored)), f.restored);
    assert.deepEqual(
      s.results.map((r) => ({ name: r.name, size: r.size })),
      world.files.map((f) => ({ name: f.restored, size: f.size })),
    );

    assert.deepEqual(await user.opened(() => app.click('#btn-dl-all')), [join(world.root, 'decrypted')]);
    const restoredCards = await app.findAll('#desktop-file-panel .f-card');
    assert.equal(restoredCards.length, 3);
    await app.click(restoredCards[1]);
    await user.until((st) => st.lightbox && st.counter === '2 / 3', 'the viewer on the second restored file');
    await user.shot('unlock-output-viewer', { painted: '#lb-content-area' });
    assert.deepEqual(await user.opened(() => app.click('#lb-content-area')), [
      join(world.root, 'decrypted', world.files[1].restored),
    ]);
    await app.click('#lightbox [data-action="close-gallery"]');
    await user.until((st) => !st.lightbox, 'the viewer to close');

    // A wrong password: LOCK APP, another password, the same container again.
    await app.click('#step-2 .desktop-side-btn[data-action="lock-app"]');
    s = await user.until((st) => st.step === 1, 'step 1 after LOCK APP');
    assert.equal(await app.execute("return document.getElementById('p').value;"), '');
    await app.type('#p', `${PASSWORD}x`);
    await app.click('#btn-start');
    await user.until((st) => st.step === 2, 'the mode step');
    await app.click('#step-2 [data-action="mode-decrypt"]');
    await user.until((st) => st.step === 3, 'the input step');
    await user.attach([enc(world.files[1].container)]);
    const openerBefore = jsonLines(world.openerLog).length;
    await app.click('#btn-process-main');
    s = await user.until((st) => st.alert !== null, 'the error alert', 60000);
    assert.equal(s.alert, 'Error: Wrong password or damaged V3 file');
    assert.equal(s.step, 3, 'the run stays on the input step');
    assert.equal(s.loader, false);
    assert.deepEqual(s.results, [], 'no output is registered');
    await user.shot('unlock-wrong-password', { painted: '#app-alert-actions button' });
    await user.dismissAlert();
    s = await user.state();
    assert.deepEqual(s.results, []);
    assert.equal(await app.execute("return document.querySelectorAll('#desktop-file-panel .f-card').length;"), 0);
    // The job had created its output before the first block told it the password was wrong; the
    // empty file stays, unregistered, and nothing else was written or opened.
    assert.deepEqual(
      listDir(join(world.root, 'decrypted')),
      [...world.files.map((f) => f.restored), 'random-25MiB_002.bin'].sort(),
    );
    assert.equal(statSync(join(world.root, 'decrypted', 'random-25MiB_002.bin')).size, 0);
    assert.equal(listDir(join(world.root, 'text')).length, 2);
    assert.equal(listDir(join(world.root, 'reports')).length, 2);
    assert.equal(jsonLines(world.openerLog).length, openerBefore);
    await user.shot('after-wrong-password');
    await app.assertNoPageErrors('at the end of the flow');
    t.diagnostic(`${user.shots} screenshots in ${shotDir}`);
  });
}

// A handled failure: UNLOCK of a text that Tarvo did not protect. The page refuses it in its
// alert box and logs it with console.error; nothing is started, written or opened.
test('UNLOCK of plain text shows its alert and writes nothing', async (t) => {
  assertTestAppBuilt();
  const base = mkdtempSync(join(tmpdir(), 'tarvo-e2e-plain-'));
  const world = {
    home: join(base, 'home'),
    dialogLog: join(base, 'dialogs.jsonl'),
    openerLog: join(base, 'opened.jsonl'),
  };
  mkdirSync(world.home);
  const shotDir = join(SHOTS, 'unlock-plain-text');
  rmSync(shotDir, { recursive: true, force: true });
  mkdirSync(shotDir, { recursive: true });
  const desktop = await startDesktop({
    width: 1440,
    height: 900,
    env: { USERPROFILE: world.home, TARVO_E2E_DIALOG_LOG: world.dialogLog, TARVO_E2E_OPENER_LOG: world.openerLog },
  });
  t.after(async () => {
    await desktop.stop();
    rmSync(base, { recursive: true, force: true });
  });
  const app = await desktop.startSession(TEST_APP);
  const user = new UserRun(app, world, shotDir, t);

  await user.until((st) => st.termsGate, 'the terms gate');
  await app.click('#terms-accept-check');
  await app.click('#terms-gate [data-action="accept-terms"]');
  await user.until((st) => !st.termsGate, 'the terms gate to close');
  await app.type('#p', PASSWORD);
  await app.click('#btn-start');
  await user.until((st) => st.step === 2, 'the mode step');
  await app.click('#step-2 [data-action="mode-decrypt"]');
  await user.until((st) => st.step === 3, 'the input step');
  await app.type('#msg', 'Not protected at all.');

  const refusal = 'UNLOCK accepts only Tarvo protected text. Choose LOCK for plain text.';
  app.expectConsoleError(`Error: ${refusal}`);
  await app.click('#btn-process-main');
  let s = await user.until((st) => st.alert !== null, 'the refusal alert');
  assert.equal(s.alert, `Error: ${refusal}`);
  assert.deepEqual([s.step, s.loader, s.out, s.msg], [3, false, '', 'Not protected at all.']);
  await user.shot('refusal-alert', { painted: '#app-alert-actions button' });
  await user.dismissAlert();
  s = await user.state();
  assert.deepEqual(s.results, []);
  assert.deepEqual(await app.consoleErrors(), [`Error: ${refusal}`], 'the refusal is logged once');
  assert.equal(existsSync(join(world.home, 'Documents')), false, 'nothing was written');
  assert.deepEqual([jsonLines(world.dialogLog), jsonLines(world.openerLog)], [[], []]);
  await app.assertNoPageErrors('after the refusal');
});

// A command answered on a worker before the shell's own hold on the reply is dropped must still
// reach the page; many quick answers at once make that moment common.
test('every invocation gets its answer, also hundreds at once', async (t) => {
  const app = await startTestApp(t, { homePrefix: 'tarvo-e2e-calls-' });
  const tally = await app.executeAsync(`
    const invoke = window.__TARVO_SHELL__.core.invoke;
    const calls = [];
    for (let i = 0; i < 400; i++) {
      calls.push(invoke('desktop_saved_output_path', { token: 'desktop_output_none_' + i }).then((v) => 'resolved: ' + v, (e) => String(e)));
    }
    Promise.all(calls).then((answers) => {
      const counts = {};
      for (const a of answers) counts[a] = (counts[a] || 0) + 1;
      done(counts);
    });`);
  assert.deepEqual(tally, { DESKTOP_OUTPUT_NOT_FOUND: 400 });
  await app.assertNoPageErrors('after the invocations');
});

// A page script may hand a plugin command any argument text, through the interface or straight
// through the message channel: each gets an answer, and the program answers the next call.
// (The message dialog's fields are read the same way; its dialog would wait for a person here.)
test('plugin commands answer arguments of the wrong type or of any depth, and the program goes on', async (t) => {
  const app = await startTestApp(t, { homePrefix: 'tarvo-e2e-plugin-args-' });
  const deep = '['.repeat(1_000_000) + ']'.repeat(1_000_000);
  const answers = await app.executeAsync(
    `const invoke = window.__TARVO_SHELL__.core.invoke;
    const channel = window.webkit.messageHandlers.tarvoInvoke;
    const settle = (p) => p.then((v) => ({ value: v }), (e) => ({ error: e }));
    const raw = (name, args) => settle(channel.postMessage({ name, args }).then((reply) => {
      const a = JSON.parse(reply);
      if (a.ok) return a.value;
      throw a.error;
    }));
    (async () => {
      const out = [];
      out.push(await settle(invoke('plugin:event|emit_to', { event: 'x', target: { kind: 5 } })));
      out.push(await settle(invoke('plugin:event|emit_to', { event: 'x', target: { label: null } })));
      out.push(await raw('plugin:event|emit', '{"event":"x","payload":' + arguments[0] + '}'));
      out.push(await settle(invoke('desktop_saved_output_path', { token: 'desktop_output_none' })));
      done(out);
    })();`,
    deep,
  );
  assert.deepEqual(answers, [
    { value: null },
    { value: null },
    { error: 'invalid arguments: nested more than 128 levels deep' },
    { error: 'DESKTOP_OUTPUT_NOT_FOUND' },
  ]);
  await app.assertNoPageErrors('after the odd arguments');
});

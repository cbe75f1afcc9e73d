// The session record, every wipe trigger with what it keeps and clears, LOCK APP that does
// not wipe, EXIT behind its question and the panic clear from both panic controls.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startHarness } from './harness.mjs';
import { MIB, activeStep, alertState, answerBox, clearClickGuard, enterDashboard, openFrame, press } from './frame-support.mjs';

let h;
before(async () => {
  h = await startHarness();
});
after(() => h.stop());

// A session in the middle of work: a mode, a picked input, a result, both texts, a report,
// log lines, a limit chosen by hand, a temporary address and a running loader animation.
async function loadWork(p) {
  await enterDashboard(p, { password: 'pw', mode: 'encrypt' });
  return p.page.evaluate(() => {
    setRam(1024);
    const profile = { ...session.deviceProfile, label: 'DEVICE TEST' };
    session.deviceProfile = profile;
    window.__profile = profile;
    session.files = [{ nativeLarge: true, token: 'desktop_file_1', name: 'a.txt', size: 2048, tarvoKind: 'text' }];
    session.results = [{ name: 'enc_a_v3.txt', type: 'text/plain', size: 4096, nativeSaved: true, nativeOutputToken: 'o1' }];
    session.lastReport = { name: 'TARVO_REPORT.txt', text: 'report' };
    session.activityLog = ['one', 'two'];
    session.auditLog = ['line'];
    const url = URL.createObjectURL(new Blob(['temporary']));
    session.urls = [url];
    window.__url = url;
    window.__revoked = [];
    const revoke = URL.revokeObjectURL.bind(URL);
    URL.revokeObjectURL = (u) => {
      window.__revoked.push(u);
      revoke(u);
    };
    renderUI('file-ui', session.files);
    renderUI('res-ui', session.results);
    updateRamStatus();
    document.getElementById('msg').value = 'message';
    document.getElementById('out').value = 'TARVO-TEXT-V1:x';
    const folder = document.getElementById('btn-dl-all');
    folder.classList.add('downloaded');
    folder.append(document.createTextNode('SAVED'));
    window.__ticks = 0;
    __tarvoLoaderTimer = setInterval(() => window.__ticks++, 20);
    return { status: document.getElementById('ram-status').textContent, title: document.getElementById('desktop-report-link').title };
  });
}

function readWipe(p) {
  return p.page.evaluate(async () => {
    const ticks = window.__ticks;
    await new Promise((r) => setTimeout(r, 120));
    const folder = document.getElementById('btn-dl-all');
    return {
      mode: session.mode,
      files: session.files.length,
      largeFiles: session.largeFiles.length,
      results: session.results.length,
      auditLog: session.auditLog.length,
      activityLog: session.activityLog,
      urls: session.urls.length,
      lastReport: session.lastReport,
      ramLimit: session.ramLimit / 1024 / 1024,
      ramManual: session.ramManual,
      profileKept: session.deviceProfile === window.__profile,
      pass: document.getElementById('p').value,
      msg: document.getElementById('msg').value,
      out: document.getElementById('out').value,
      folder: [folder.classList.contains('downloaded'), folder.innerHTML],
      grids: [document.getElementById('file-ui').children.length, document.getElementById('res-ui').children.length],
      log: document.getElementById('result-log').textContent,
      status: document.getElementById('ram-status').textContent,
      reportTitle: document.getElementById('desktop-report-link').title,
      urlReleased: window.__revoked.includes(window.__url),
      timerStopped: window.__ticks === ticks && __tarvoLoaderTimer === null,
      lightbox: document.getElementById('lightbox').style.display,
    };
  });
}

const TRIGGERS = [
  {
    name: 'START',
    run: async (p) => {
      await p.page.evaluate(() => nav(1));
      await press(p, '#btn-start');
    },
    pass: 'pw', step: 2, mode: '', notice: [],
  },
  {
    name: 'Enter in the password field',
    run: async (p) => {
      await p.page.evaluate(() => nav(1));
      await p.page.focus('#p');
      await p.page.keyboard.press('Enter');
    },
    pass: 'pw', step: 2, mode: '', notice: [],
  },
  { name: 'BACK', run: (p) => press(p, '.back-action'), pass: 'pw', step: 2, mode: '', notice: [] },
  { name: 'LOCK MODE card', run: (p) => press(p, '.mode-card.lock'), pass: 'pw', step: 3, mode: 'encrypt', notice: [] },
  { name: 'UNLOCK MODE card', run: (p) => press(p, '.mode-card.unlock'), pass: 'pw', step: 3, mode: 'decrypt', notice: [] },
  {
    name: 'START OVER of step 2',
    run: (p) => press(p, '.desktop-side-btn[data-action="new-session"]'),
    pass: 'pw', step: 2, mode: '', notice: ['Session cleaned.'],
  },
  { name: 'START OVER of step 4', run: (p) => press(p, '.result-new-session'), pass: 'pw', step: 2, mode: '', notice: ['Session cleaned.'] },
  {
    name: 'EXIT answered YES',
    run: async (p) => {
      await press(p, '.exit-btn');
      assert.equal((await alertState(p)).text, 'Exit current session?');
      await answerBox(p, 1);
    },
    pass: '', step: 1, mode: '', notice: ['Session cleaned.'],
  },
  { name: 'panic logo', run: (p) => press(p, '.logo'), pass: '', step: 1, mode: '', notice: ['Panic clear complete.'] },
  {
    name: 'panic button of the viewer',
    run: async (p) => {
      await p.page.evaluate(() => openGallery(0, false));
      const box = await p.page.locator('#gallery-panic').boundingBox();
      await p.page.mouse.move(box.x + 10, box.y + 10);
      await p.page.mouse.down();
      // Cleared at the press, before any release.
      assert.deepEqual(await activeStep(p), { step: 1, dot: 1, dashboard: false });
      await p.page.mouse.up();
    },
    pass: '', step: 1, mode: '', notice: ['Panic clear complete.'],
  },
];

describe('wipe triggers', () => {
  for (const t of TRIGGERS) {
    test(`${t.name}: a fresh record that keeps only the limit, its flag and the profile`, async () => {
      const p = await openFrame(h);
      const before = await loadWork(p);
      assert.equal(before.status, 'IN 2.0 KB | OUT 4.0 KB');
      assert.equal(before.title, 'Open report: TARVO_REPORT.txt');
      const native = (await p.invocations()).length;
      await t.run(p);
      await clearClickGuard(p);
      const got = await readWipe(p);
      assert.deepEqual(got, {
        mode: t.mode,
        files: 0,
        largeFiles: 0,
        results: 0,
        auditLog: 0,
        activityLog: t.notice,
        urls: 0,
        lastReport: null,
        ramLimit: 1024,
        ramManual: true,
        profileKept: true,
        pass: t.pass,
        msg: '',
        out: '',
        folder: [false, '<span class="folder-icon" aria-hidden="true"></span>'],
        grids: [0, 0],
        log: t.notice.join('\n'),
        status: 'IN 0 B',
        reportTitle: '',
        urlReleased: true,
        timerStopped: true,
        lightbox: 'none',
      });
      const step = await activeStep(p);
      assert.equal(step.step, t.step);
      assert.equal(step.dashboard, t.step > 1);
      // A wipe never reaches the native side.
      assert.equal((await p.invocations()).length, native);
      assert.equal((await alertState(p)).shown, false);
      assert.deepEqual(p.errors, []);
      await p.close();
    });
  }
});

describe('what does not wipe', () => {
  test('EXIT answered NO changes nothing; EXIT replaced by another message never wipes', async () => {
    const p = await openFrame(h);
    await loadWork(p);
    const snapshot = () => p.page.evaluate(() => [session.files.length, session.results.length, document.getElementById('p').value, document.getElementById('msg').value]);
    const want = await snapshot();
    await press(p, '.exit-btn');
    await answerBox(p, 0);
    assert.deepEqual(await snapshot(), want);
    assert.deepEqual((await activeStep(p)).step, 3);

    await clearClickGuard(p);
    await press(p, '.exit-btn');
    await p.page.evaluate(() => { appAlert('something else'); });
    await answerBox(p, 0);
    await p.page.waitForTimeout(100);
    assert.deepEqual(await snapshot(), want);
    await p.close();
  });

  test('LOCK APP empties the password field and shows step 1, keeping the work until START wipes it', async () => {
    for (const sel of ['#menu-lock', '.desktop-side-btn[data-action="lock-app"]']) {
      const p = await openFrame(h);
      await loadWork(p);
      await press(p, sel);
      await clearClickGuard(p);
      const kept = await p.page.evaluate(() => ({
        pass: document.getElementById('p').value,
        files: session.files.length,
        results: session.results.length,
        msg: document.getElementById('msg').value,
        mode: session.mode,
        cards: document.getElementById('file-ui').children.length,
        status: document.getElementById('ram-status').textContent,
        log: session.activityLog,
      }));
      assert.deepEqual(kept, { pass: '', files: 1, results: 1, msg: 'message', mode: 'encrypt', cards: 1, status: 'IN 2.0 KB | OUT 4.0 KB', log: ['one', 'two'] }, sel);
      assert.deepEqual(await activeStep(p), { step: 1, dot: 1, dashboard: false });
      await p.page.fill('#p', 'pw');
      await press(p, '#btn-start');
      const wiped = await p.page.evaluate(() => [session.files.length, session.results.length, session.mode, document.getElementById('msg').value]);
      assert.deepEqual(wiped, [0, 0, '', '']);
      await p.close();
    }
  });

  test('a notice waits at the head of the new log; the next START starts an empty one', async () => {
    const p = await openFrame(h);
    await loadWork(p);
    await press(p, '.logo');
    await clearClickGuard(p);
    assert.deepEqual(await p.page.evaluate(() => session.activityLog), ['Panic clear complete.']);
    await p.page.fill('#p', 'pw');
    await press(p, '#btn-start');
    assert.deepEqual(await p.page.evaluate(() => [session.activityLog, document.getElementById('result-log').textContent]), [[], '']);
    await p.close();
  });

  test('the wipe leaves the loader, the boxes and the viewer of documents as they are', async () => {
    const p = await openFrame(h);
    await loadWork(p);
    const got = await p.page.evaluate(() => {
      document.getElementById('loader').style.display = 'flex';
      openHelpModal();
      toggleAppMenu();
      clearWorkingMemory({ keepPass: true, targetStep: 2 });
      return [
        document.getElementById('loader').style.display,
        document.getElementById('help-modal').classList.contains('show'),
        document.getElementById('app-menu').classList.contains('show'),
      ];
    });
    assert.deepEqual(got, ['flex', true, true]);
    await p.close();
  });
});

describe('the record', () => {
  test('a fresh record, overrides on top, and the limit a wipe falls back to', async () => {
    const p = await openFrame(h);
    const got = await p.page.evaluate(() => {
      const fresh = createEmptySession();
      const over = createEmptySession({ mode: 'decrypt', extra: 1 });
      const profileIsDefault = fresh.deviceProfile === defaultDeviceProfile;
      delete fresh.deviceProfile;
      session.ramLimit = 0;
      session.ramManual = 'yes';
      clearWorkingMemory({ keepPass: true });
      return { fresh, profileIsDefault, over: [over.mode, over.extra, over.files.length], wiped: [session.ramLimit, session.ramManual] };
    });
    assert.deepEqual(got.fresh, {
      mode: '',
      files: [],
      largeFiles: [],
      processedFiles: [],
      results: [],
      auditLog: [],
      activityLog: [],
      urls: [],
      ramLimit: 2048 * MIB,
      ramManual: false,
      reportGenerated: false,
      lastReport: null,
      textResultSaved: false,
      algoTime: '0s',
    });
    assert.equal(got.profileIsDefault, true);
    assert.deepEqual(got.over, ['decrypt', 1, 0]);
    assert.deepEqual(got.wiped, [500 * MIB, true]);
    await p.close();
  });
});

describe("the host's temporary files", () => {
  // The wipe asks the host to clear them and goes on whatever the host does.
  const HOSTS = [
    { name: 'clears them', answer: 'nothing' },
    { name: 'throws', answer: 'throw' },
    { name: 'rejects', answer: 'reject' },
    { name: 'rejects with a text', answer: 'reject-text' },
    // Longer than the swallow window of the release that asked: the click of that same press
    // still does not wipe a second time.
    { name: 'takes 600 ms', answer: 'slow' },
  ];
  for (const host of HOSTS) {
    test(`every wipe asks the host once; a host that ${host.name} does not stop it`, async () => {
      const p = await openFrame(h);
      await loadWork(p);
      await p.page.evaluate((answer) => {
        window.__cleared = [];
        window.nativeClearTemp = (...args) => {
          // What the session holds when the host is asked: the old record is still in place.
          window.__cleared.push({ args: args.length, files: session.files.length });
          if (answer === 'throw') throw new Error('TEMP_BUSY');
          if (answer === 'reject') return Promise.reject(new Error('TEMP_BUSY'));
          if (answer === 'reject-text') return Promise.reject('TEMP_BUSY');
          if (answer === 'slow') {
            const until = Date.now() + 600;
            while (Date.now() < until) {
              // the host holds the page, as a slow synchronous call would
            }
          }
          return undefined;
        };
      }, host.answer);
      await press(p, '.logo');
      await clearClickGuard(p);
      await p.page.fill('#p', 'pw');
      await press(p, '#btn-start');
      await clearClickGuard(p);
      // Let a rejection surface as an unhandled one, if the wipe left it so.
      await p.page.waitForTimeout(100);
      const got = await p.page.evaluate(() => ({
        cleared: window.__cleared,
        files: session.files.length,
        log: session.activityLog,
        grids: document.getElementById('file-ui').children.length,
      }));
      assert.deepEqual(got, { cleared: [{ args: 0, files: 1 }, { args: 0, files: 0 }], files: 0, log: [], grids: 0 });
      assert.deepEqual(await activeStep(p), { step: 2, dot: 2, dashboard: true });
      assert.deepEqual(p.errors, []);
      await p.close();
    });
  }
});

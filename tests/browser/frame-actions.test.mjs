// Start-up, the steps, the mode, the one action table with its dispatcher rules, the
// language change and the file picker's failures, in Chromium through the scripted shell.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startHarness } from './harness.mjs';
import {
  MIB,
  activeStep,
  alertState,
  answerBox,
  calls,
  clearClickGuard,
  enterDashboard,
  openFrame,
  press,
  setLanguage,
  spyOn,
} from './frame-support.mjs';

let h;
before(async () => {
  h = await startHarness();
});
after(() => h.stop());

describe('start-up', () => {
  test('step 1, the terms gate only without an acceptance, the guard at 1,000 ms, the clock every second', async () => {
    for (const terms of [false, true]) {
      const p = await openFrame(h, {
        terms,
        init: () => {
          Object.defineProperty(Navigator.prototype, 'deviceMemory', { get: () => 8 });
          Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => 8 });
          // No quota estimate: the profile alone decides.
          StorageManager.prototype.estimate = async () => ({});
        },
      });
      // Time stands still from here on; the reload starts the page under the test clock, and
      // so before its start-up step has run.
      const t0 = new Date(2027, 0, 5, 9, 4, 6, 500);
      await p.holdTime(t0);
      await p.page.reload({ waitUntil: 'load' });
      const read = () =>
        p.page.evaluate(() => ({
          gate: document.getElementById('terms-gate').classList.contains('show'),
          limit: session.ramLimit,
          indicator: document.getElementById('ram-indicator').textContent,
          status: document.getElementById('ram-status').textContent,
          date: document.getElementById('footer-date').textContent,
          time: document.getElementById('footer-time').textContent,
        }));
      assert.deepEqual(await activeStep(p), { step: 1, dot: 1, dashboard: false });
      assert.deepEqual(await read(), {
        gate: !terms,
        limit: 2048 * MIB,
        indicator: 'UI GUARD: AUTO',
        status: 'RAM: --',
        date: 'DATE',
        time: 'TIME',
      });
      await p.page.clock.runFor(999);
      assert.equal((await read()).limit, 2048 * MIB, 'not before 1,000 ms');
      await p.page.clock.runFor(1);
      // The storage estimate answers outside the test clock: wait for it in real time.
      for (let i = 0; i < 100 && (await read()).limit !== 4096 * MIB; i += 1) await new Promise((r) => setTimeout(r, 50));
      assert.equal((await read()).limit, 4096 * MIB);
      assert.equal((await read()).indicator, 'UI GUARD: AUTO');
      const after1s = await read();
      assert.equal(after1s.status, 'IN 0 B');
      assert.equal(after1s.date, '05/01/2027');
      assert.equal(after1s.time, '09:04:07');
      await p.page.clock.runFor(1000);
      assert.equal((await read()).time, '09:04:08');
      assert.deepEqual(await p.cspViolations(), []);
      assert.deepEqual(p.errors, []);
      await p.close();
    }
  });

  // Every other test relies on this: the harness hands a page over only after its start-up.
  test('a page comes from the harness with its start-up done, also after a reload', async () => {
    const p = await openFrame(h);
    const started = () =>
      p.page.evaluate(() => [session.deviceProfile !== defaultDeviceProfile, document.getElementById('ram-status').textContent]);
    assert.deepEqual(await started(), [true, 'IN 0 B']);
    await p.reload();
    assert.deepEqual(await started(), [true, 'IN 0 B']);
    await p.close();
  });
});

describe('steps and mode', () => {
  test('step 2 is refused with an empty password; a single blank passes', async () => {
    const p = await openFrame(h);
    await p.page.evaluate(() => {
      document.getElementById('msg').value = 'kept until a wipe';
    });
    await press(p, '#btn-start');
    assert.deepEqual(await alertState(p), { shown: true, confirm: false, text: 'Enter password first.', buttons: ['btn-main|OK'] });
    assert.deepEqual(await activeStep(p), { step: 1, dot: 1, dashboard: false });
    // START wiped before nav refused.
    assert.equal(await p.page.evaluate(() => document.getElementById('msg').value), '');
    await answerBox(p, 0);
    await enterDashboard(p, { password: ' ' });
    assert.deepEqual(await activeStep(p), { step: 2, dot: 2, dashboard: true });
    await p.close();
  });

  test('START before the terms are accepted shows the gate and neither wipes nor moves; Enter moves all the same', async () => {
    const p = await openFrame(h, { terms: false });
    await p.page.evaluate(() => {
      document.getElementById('terms-gate').classList.remove('show');
      document.getElementById('msg').value = 'stays';
    });
    await p.page.fill('#p', 'pw');
    await press(p, '#btn-start');
    const after = await p.page.evaluate(() => [document.getElementById('terms-gate').classList.contains('show'), document.getElementById('msg').value]);
    assert.deepEqual(after, [true, 'stays']);
    assert.deepEqual(await activeStep(p), { step: 1, dot: 1, dashboard: false });
    await p.page.focus('#p');
    await p.page.keyboard.press('Enter');
    assert.deepEqual(await activeStep(p), { step: 2, dot: 2, dashboard: true });
    assert.equal(await p.page.evaluate(() => document.getElementById('terms-gate').classList.contains('show')), true);
    await p.close();
  });

  test('a mode card wipes inputs, results and both fields, keeps the password, and sets labels and marks', async () => {
    const p = await openFrame(h);
    await enterDashboard(p, { password: 'secret', mode: 'encrypt' });
    const read = () =>
      p.page.evaluate(() => ({
        mode: session.mode,
        files: session.files.length,
        results: session.results.length,
        msg: document.getElementById('msg').value,
        out: document.getElementById('out').value,
        pass: document.getElementById('p').value,
        decryptOnly: document.getElementById('step-3').classList.contains('decrypt-only'),
        button: [document.getElementById('btn-process-main').textContent, document.getElementById('btn-process-main').getAttribute('aria-disabled')],
        brief: [document.getElementById('mode-brief-title').textContent, document.getElementById('mode-brief-text').textContent],
        cards: [...document.querySelectorAll('#step-2 .mode-card')].map((c) => c.className.replace(/\s*tap-glow/, '')),
      }));
    const lock = await read();
    assert.deepEqual(lock, {
      mode: 'encrypt',
      files: 0,
      results: 0,
      msg: '',
      out: '',
      pass: 'secret',
      decryptOnly: false,
      button: ['LOCK', 'false'],
      brief: ['LOCK MODE', 'Lock your files and text offline.'],
      cards: ['btn-module lock mode-card mode-active', 'btn-module unlock mode-card mode-inactive'],
    });
    assert.deepEqual(await activeStep(p), { step: 3, dot: 3, dashboard: true });

    const fill = () =>
      p.page.evaluate(() => {
        session.files.push({ nativeLarge: true, token: 't1', name: 'a.jpg', size: 3 });
        session.results.push({ name: 'enc_a_v3.txt', size: 9, nativeSaved: true, nativeOutputToken: 'o1' });
        document.getElementById('msg').value = 'message';
        document.getElementById('out').value = 'TARVO-TEXT-V1:x';
      });
    // The same mode again and the other mode both start from an empty session.
    for (const [card, mode] of [['.mode-card.lock', 'encrypt'], ['.mode-card.unlock', 'decrypt']]) {
      await fill();
      await press(p, card);
      await clearClickGuard(p);
      const got = await read();
      assert.deepEqual([got.mode, got.files, got.results, got.msg, got.out, got.pass], [mode, 0, 0, '', '', 'secret']);
    }
    const unlock = await read();
    assert.equal(unlock.decryptOnly, true);
    assert.deepEqual(unlock.button, ['UNLOCK', 'false']);
    assert.deepEqual(unlock.brief, ['UNLOCK MODE', 'Unlock your protected files and text offline using your password.']);
    assert.deepEqual(unlock.cards, ['btn-module lock mode-card mode-inactive', 'btn-module unlock mode-card mode-active']);
    await p.close();
  });

  test('without a mode PASTE, ATTACH and the process button do nothing; the button stays focusable', async () => {
    const p = await openFrame(h);
    await enterDashboard(p);
    await spyOn(p, ['pasteText', 'process', 'pickAppFile']);
    await press(p, '[data-action="paste-text"]');
    await clearClickGuard(p);
    await press(p, '#btn-process-main');
    await clearClickGuard(p);
    // ATTACH is disabled; its action ignores a click that reaches it all the same.
    await p.page.evaluate(() => document.getElementById('btn-attach').dispatchEvent(new MouseEvent('click', { bubbles: true })));
    assert.deepEqual(await calls(p), []);
    const state = await p.page.evaluate(() => {
      const button = document.getElementById('btn-process-main');
      button.focus();
      return {
        focused: document.activeElement === button,
        disabled: button.disabled,
        label: button.textContent,
        aria: button.getAttribute('aria-disabled'),
        pending: button.classList.contains('desktop-mode-pending'),
        msgReadOnly: document.getElementById('msg').readOnly,
        attachDisabled: document.getElementById('btn-attach').disabled,
      };
    });
    assert.deepEqual(state, {
      focused: true,
      disabled: false,
      label: 'SELECT MODE',
      aria: 'true',
      pending: true,
      msgReadOnly: true,
      attachDisabled: true,
    });
    await p.close();
  });

  test('every step change closes the gallery viewer', async () => {
    const p = await openFrame(h);
    await enterDashboard(p, { mode: 'encrypt' });
    for (const step of [4, 3, 1]) {
      const shown = await p.page.evaluate(async (n) => {
        session.results = [{ name: 'a.txt', size: 1, nativeSaved: true, nativeOutputToken: 'o1' }];
        renderUI('res-ui', session.results);
        await openGallery(0, false);
        const open = document.getElementById('lightbox').style.display;
        nav(n);
        return [open, document.getElementById('lightbox').style.display];
      }, step);
      assert.deepEqual(shown, ['flex', 'none'], `nav(${step})`);
    }
    await p.close();
  });
});

// Each row: what to press, what the page holds first, and the calls the press must make.
const ACTION_CASES = [
  { sel: '.logo', want: [['panicLock']] },
  { sel: '#gallery-panic', want: [['panicLock']] },
  { sel: '.app-menu-btn', want: [['toggleAppMenu', 'event:pointerup']] },
  { sel: '#menu-help', want: [['openHelpModal']], menuClosed: true },
  { sel: '.desktop-side-btn[data-action="open-help"]', want: [['openHelpModal']], menuClosed: true },
  { sel: '#menu-install', want: [['openInstallGuideModal']], menuClosed: true },
  { sel: '#menu-ram', want: [['toggleRamModal']], menuClosed: true },
  { sel: '#menu-lock', want: [['lockApp', false]], menuClosed: true },
  { sel: '.desktop-side-btn[data-action="lock-app"]', want: [['lockApp', false]], menuClosed: true },
  { sel: '#menu-terms', want: [['openTermsModal']], menuClosed: true },
  { sel: '#menu-privacy', want: [['openPrivacyModal']], menuClosed: true },
  { sel: '#menu-about', want: [['openAboutModal']], menuClosed: true },
  { sel: '[data-action="view-terms"]', want: [['openTermsModal']], menuOpen: true },
  { sel: '[data-action="accept-terms"]', want: [['acceptTerms']] },
  { sel: '.ram-option[data-ram-mb="2048"]', want: [['setRam', 2048]] },
  { sel: '.ram-option[data-ram-mb="-1"]', want: [['setRam', -1]] },
  { sel: '#fx-ram-bare', want: [['setRam', 0]] },
  { sel: '#btn-start', want: [['goToModeGate']] },
  { sel: '#btn-start', terms: false, want: [['showTermsGate']] },
  { sel: '.mode-card.lock', want: [['setMode', 'encrypt']] },
  { sel: '.mode-card.unlock', want: [['setMode', 'decrypt']] },
  { sel: '.exit-btn', want: [['resetSystem']] },
  { sel: '#btn-attach', mode: 'encrypt', clickOnly: true, want: [['pickAppFile', 'file']] },
  { sel: '#btn-photo', clickOnly: true, want: [['pickAppFile', 'photo']] },
  { sel: '#btn-video', clickOnly: true, want: [['pickAppFile', 'video']] },
  { sel: '#btn-process-main', mode: 'encrypt', want: [['process']] },
  { sel: '.back-action', want: [['goToModeGate']] },
  { sel: '.msg-tools [data-action="copy-text"]', want: [['copyText']] },
  { sel: '.result-actions [data-action="copy-text"]', want: [['copyText']] },
  { sel: '.msg-tools [data-action="share-text"]', want: [['shareText']] },
  { sel: '.result-actions [data-action="share-text"]', want: [['shareText']] },
  { sel: '[data-action="paste-text"]', mode: 'encrypt', want: [['pasteText']] },
  { sel: '#btn-dl-all', want: [['nativeOpenOutputFolder']] },
  { sel: '#desktop-report-link', want: [['openDesktopReportText']] },
  { sel: '.desktop-side-btn[data-action="new-session"]', want: [['newSession', false]] },
  { sel: '.result-new-session', want: [['newSession', false]] },
  { sel: '.btn-close-glass', want: [['closeGallery']] },
  { sel: '#lb-prev', want: [['galleryMove', -1]] },
  { sel: '#lb-next', want: [['galleryMove', 1]] },
  { sel: '#fx-jump', want: [['setGalleryIndex', 2]] },
  { sel: '#fx-jump-bare', want: [['setGalleryIndex', 0]] },
  { sel: '#btn-share-file', want: [['heldShare', 'event:pointerup']] },
  { sel: '#btn-delete', want: [['heldDelete', 'event:pointerup']] },
  { sel: '#fx-card-share', want: [['shareFileCard', 'res-ui', '1']] },
  { sel: '#fx-card-delete', want: [['deleteFileCard', 'file-ui', '0']] },
  { sel: '#help-close', want: [['closeHelpModal']] },
  { sel: '#fx-card-input', want: [['openGallery', 3, true]] },
  { sel: '#fx-card-result', want: [['openGallery', 1, false]] },
  { sel: '#fx-card-bare', want: [['openGallery', 0, false]] },
  { sel: '.lang-select', want: [] },
  { sel: '#fx-no-entry', want: [] },
];

const SPIED = [
  'panicLock', 'toggleAppMenu', 'openHelpModal', 'openInstallGuideModal', 'toggleRamModal', 'lockApp', 'openTermsModal',
  'openPrivacyModal', 'openAboutModal', 'acceptTerms', 'setRam', 'goToModeGate', 'showTermsGate', 'setMode', 'resetSystem',
  'pickAppFile', 'process', 'copyText', 'shareText', 'pasteText', 'nativeOpenOutputFolder', 'openDesktopReportText',
  'newSession', 'closeGallery', 'galleryMove', 'setGalleryIndex', 'shareFileCard', 'deleteFileCard', 'closeHelpModal',
  'openGallery', 'heldShare', 'heldDelete',
];

describe('the action table', () => {
  test('each entry runs its handler once per press with its arguments', async () => {
    for (const terms of [true, false]) {
      const p = await openFrame(h, { terms });
      await enterDashboard(p, { password: 'pw' });
      // Cards, strip items and their buttons that the pipeline draws, and two odd elements.
      await p.page.evaluate(() => {
        const add = (parent, tag, attrs) => {
          const el = document.createElement(tag);
          for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
          document.querySelector(parent).append(el);
          return el;
        };
        add('#file-ui', 'div', { id: 'fx-card-input', class: 'f-card', 'data-action': 'open-gallery', 'data-index': '3', 'data-source': 'file-ui' });
        add('#res-ui', 'div', { id: 'fx-card-result', class: 'f-card', 'data-action': 'open-gallery', 'data-index': '1', 'data-source': 'res-ui' });
        add('#res-ui', 'div', { id: 'fx-card-bare', class: 'f-card', 'data-action': 'open-gallery' });
        add('#res-ui', 'button', { id: 'fx-card-share', 'data-action': 'file-card-share', 'data-source': 'res-ui', 'data-index': '1' });
        add('#file-ui', 'button', { id: 'fx-card-delete', 'data-action': 'file-card-delete', 'data-source': 'file-ui', 'data-index': '0' });
        add('#lb-thumb-strip', 'button', { id: 'fx-jump', 'data-action': 'gallery-jump', 'data-index': '2' });
        add('#lb-thumb-strip', 'button', { id: 'fx-jump-bare', 'data-action': 'gallery-jump' });
        add('#ram-modal', 'div', { id: 'fx-ram-bare', 'data-action': 'set-ram' });
        add('#step-2', 'button', { id: 'fx-no-entry', 'data-action': 'constructor' });
        document.getElementById('btn-share-file').onclick = (e) => window.heldShare(e);
        document.getElementById('btn-delete').onclick = (e) => window.heldDelete(e);
      });
      await spyOn(p, SPIED);
      for (const c of ACTION_CASES.filter((row) => (row.terms ?? true) === terms)) {
        await p.page.evaluate((m) => {
          session.mode = m || '';
          if (m) updateDesktopModeLock();
        }, c.mode);
        if (c.menuClosed || c.menuOpen) await p.page.evaluate(() => document.getElementById('app-menu').classList.add('show'));
        if (c.clickOnly) {
          // The release alone does nothing; the click runs it.
          await p.page.evaluate((sel) => document.querySelector(sel).dispatchEvent(new PointerEvent('pointerup', { bubbles: true })), c.sel);
          assert.deepEqual(await calls(p), [], `${c.sel} on release`);
        }
        await press(p, c.sel);
        await clearClickGuard(p);
        const got = (await calls(p)).map(({ name, args }) => [name, ...args]);
        assert.deepEqual(got, c.want, c.sel);
        if (c.menuClosed) assert.equal(await p.page.evaluate(() => document.getElementById('app-menu').classList.contains('show')), false, c.sel);
        if (c.menuOpen) assert.equal(await p.page.evaluate(() => document.getElementById('app-menu').classList.contains('show')), true, c.sel);
      }
      assert.deepEqual(p.errors, []);
      await p.close();
    }
  });

  test('the folder button shows a refusal as "Error: {detail}"', async () => {
    const p = await openFrame(h, { answers: { open_desktop_output_folder: { reject: 'DESKTOP_SAVE_UNAVAILABLE' } } });
    await enterDashboard(p, { mode: 'decrypt' });
    await press(p, '#btn-dl-all');
    await p.waitForInvocation('open_desktop_output_folder');
    assert.deepEqual((await p.invocations('open_desktop_output_folder')).map((c) => c.args), [{ category: 'decrypted' }]);
    await p.page.waitForFunction(() => document.getElementById('app-alert').style.display === 'flex');
    assert.equal((await alertState(p)).text, 'Error: DESKTOP_SAVE_UNAVAILABLE');
    await p.close();
  });

  test('all action values of the markup, and those of cards and strip items, have entries; "language" has none', async () => {
    const p = await openFrame(h);
    const got = await p.page.evaluate(() => {
      const values = new Set([...document.querySelectorAll('[data-action]')].map((el) => el.dataset.action));
      const has = (v) => Object.prototype.hasOwnProperty.call(uiActions, v);
      return {
        missing: [...values].filter((v) => v !== 'language' && !has(v)),
        language: has('language'),
        runtime: ['open-gallery', 'file-card-share', 'file-card-delete', 'gallery-jump'].filter((v) => !has(v)),
      };
    });
    assert.deepEqual(got, { missing: [], language: false, runtime: [] });
    await p.close();
  });
});

describe('dispatcher rules', () => {
  let p;
  before(async () => {
    p = await openFrame(h);
    await enterDashboard(p);
  });
  after(() => p.close());

  const menuShown = () => p.page.evaluate(() => document.getElementById('app-menu').classList.contains('show'));
  const closeMenu = () => p.page.evaluate(() => closeAppMenu());

  test('a mouse press runs the action once, at the release; its own handlers never see it', async () => {
    await p.page.evaluate(() => {
      window.__own = 0;
      document.querySelector('.app-menu-btn').addEventListener('click', () => window.__own++);
      document.querySelector('.app-menu-btn').addEventListener('pointerup', () => window.__own++);
    });
    await p.page.click('.app-menu-btn');
    assert.equal(await menuShown(), true, 'toggled exactly once');
    assert.equal(await p.page.evaluate(() => window.__own), 0);
    await closeMenu();
    await clearClickGuard(p);
  });

  test('the release of the right button runs the action; the keyboard runs it once by its click', async () => {
    const box = await p.page.locator('.app-menu-btn').boundingBox();
    await p.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await p.page.mouse.down({ button: 'right' });
    await p.page.mouse.up({ button: 'right' });
    assert.equal(await menuShown(), true);
    await closeMenu();
    await clearClickGuard(p);
    await p.page.focus('.app-menu-btn');
    await p.page.keyboard.press('Enter');
    assert.equal(await menuShown(), true);
    await closeMenu();
  });

  test('presses inside form fields are never dispatched; an unknown value is ignored', async () => {
    const got = await p.page.evaluate(() => {
      const guard = suppressNextClickUntil;
      const wrap = document.createElement('div');
      wrap.setAttribute('data-action', 'toggle-menu');
      const field = document.createElement('input');
      const select = document.createElement('select');
      const option = document.createElement('option');
      select.append(option);
      wrap.append(field, select);
      document.getElementById('step-3').append(wrap);
      for (const el of [field, select, option]) {
        el.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
        el.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      }
      const shown = document.getElementById('app-menu').classList.contains('show');
      wrap.remove();
      return [shown, suppressNextClickUntil === guard];
    });
    assert.deepEqual(got, [false, true]);
  });

  test('clicks within 450 ms of a dispatched release are swallowed wherever they land', async () => {
    const got = await p.page.evaluate(() => {
      // The window runs from the release's own time, not from when it was handled. The two
      // clicks are made with the release, so that they fall in its window however slowly the
      // page runs: a checkbox and the alert's OK, both swallowed.
      const release = new PointerEvent('pointerup', { bubbles: true });
      const clicks = [0, 1].map(() => new MouseEvent('click', { bubbles: true, cancelable: true }));
      document.querySelector('.app-menu-btn').dispatchEvent(release);
      const released = performance.timeOrigin + release.timeStamp;
      const swallow = { exact: suppressNextClickUntil === released + 450, ms: suppressNextClickUntil - released };
      closeAppMenu();
      const check = document.getElementById('terms-accept-check');
      check.checked = false;
      check.dispatchEvent(clicks[0]);
      appAlert('first');
      document.querySelector('#app-alert-actions button').dispatchEvent(clicks[1]);
      return { swallow, checked: check.checked, box: document.getElementById('app-alert').style.display };
    });
    assert.ok(got.swallow.exact, `the window ends ${got.swallow.ms} ms after the release`);
    assert.equal(got.checked, false);
    assert.equal(got.box, 'flex', 'the box stays open');
    await answerBox(p, 0);
    assert.equal((await alertState(p)).shown, false);
  });

  test('a click handled long after its release still belongs to that release', async () => {
    // A busy page delivers the click late; what counts is when the press happened.
    const got = await p.page.evaluate(() => {
      let runs = 0;
      const held = uiActions['toggle-menu'];
      uiActions['toggle-menu'] = () => runs++;
      try {
        const button = document.querySelector('.app-menu-btn');
        const release = new PointerEvent('pointerup', { bubbles: true });
        const click = new MouseEvent('click', { bubbles: true, cancelable: true });
        button.dispatchEvent(release);
        const busyUntil = Date.now() + 600;
        while (Date.now() < busyUntil) {
          // the page is blocked, as by a long layout
        }
        button.dispatchEvent(click);
        const lateRuns = runs;
        // A fresh press after the window runs again.
        suppressNextClickUntil = 0;
        button.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
        return { lateRuns, swallowed: click.defaultPrevented, after: runs };
      } finally {
        uiActions['toggle-menu'] = held;
      }
    });
    assert.deepEqual(got, { lateRuns: 1, swallowed: true, after: 2 });
  });

  test('two presses of a mode card within 320 ms: the glow restarts and the first timer still ends it', async () => {
    // A page of its own: the held clock goes with it and no other test of this group runs under it.
    const p = await openFrame(h);
    await enterDashboard(p);
    await p.holdTime();
    await spyOn(p, ['setMode']);
    const card = '.mode-card.lock';
    const glowing = () => p.page.evaluate((sel) => document.querySelector(sel).classList.contains('tap-glow'), card);
    await press(p, card);
    assert.equal(await glowing(), true);
    await p.page.clock.runFor(200);
    await clearClickGuard(p);
    await press(p, card);
    assert.equal(await glowing(), true);
    await p.page.clock.runFor(121);
    assert.equal(await glowing(), false, 'removed 320 ms after the first press');
    assert.deepEqual((await calls(p)).map((c) => c.args), [['encrypt'], ['encrypt']]);
    await p.close();
  });
});

describe('language change', () => {
  test('every caption, placeholder, menu label and dependent label in each of the 17 languages', async () => {
    const p = await openFrame(h);
    await enterDashboard(p);
    const codes = await p.page.evaluate(() => desktopLangs.map((l) => l.code));
    assert.equal(codes.length, 17);
    for (const code of codes) {
      await setLanguage(p, code, code === 'de' ? '.lang-select' : '.start-lang-select');
      const got = await p.page.evaluate((c) => {
        const t = i18n[c];
        const wrong = [...document.querySelectorAll('[data-lang]')]
          .filter((el) => !el.classList.contains('desktop-lang-option'))
          .filter((el) => !(t[el.dataset.lang] && el.textContent === t[el.dataset.lang]))
          .map((el) => el.dataset.lang);
        const placeholders = [...document.querySelectorAll('[data-placeholder]')].map((el) => el.placeholder === t[el.dataset.placeholder]);
        const labels = menuCopy[c] || menuCopy.en;
        return {
          wrong,
          placeholders,
          menu: [...document.querySelectorAll('#app-menu > button')].map((b) => b.textContent).join('|') === labels.join('|'),
          dir: document.getElementById('app-menu').dir,
          process: document.getElementById('btn-process-main').textContent === t.select_mode,
          options: [...document.querySelectorAll('.desktop-lang-option')].map((o) => o.textContent).join(','),
          fixed: [
            document.getElementById('btn-dl-all').dataset.saveLabel,
            document.getElementById('btn-dl-all').getAttribute('aria-label'),
            document.getElementById('btn-dl-all').title,
            document.getElementById('desktop-report-link').textContent,
          ],
          icons: [...document.querySelectorAll('.desktop-side-icon')].map((s) => s.textContent).join(''),
          indicator: document.getElementById('ram-indicator').textContent === `${t.ui_guard}: AUTO`,
          pageLang: [document.documentElement.lang, document.documentElement.dir, document.body.dir],
        };
      }, code);
      assert.deepEqual(got.wrong, [], code);
      assert.deepEqual(got.placeholders, [true, true], code);
      assert.equal(got.menu, true, code);
      assert.equal(got.dir, code === 'ar' ? 'rtl' : 'ltr');
      assert.equal(got.process, true, code);
      assert.equal(got.options, 'English,Ex-Yu,Deutsch,Francais,Italiano,Espanol,Portugues,Russkiy,Turkce,Ellinika,Arabic,Hindi,Chinese,Japanese,Korean,Nederlands,Polski');
      assert.deepEqual(got.fixed, ['OPEN FOLDER', 'Open folder', 'Open folder', 'REPORT']);
      assert.equal(got.icons, '↻▣?');
      assert.equal(got.indicator, true, code);
      assert.deepEqual(got.pageLang, ['en', '', ''], code);
    }
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test('an open document and a showing terms gate are drawn again in the new language', async () => {
    const p = await openFrame(h, { terms: false });
    await p.page.evaluate(() => openAboutModal());
    await setLanguage(p, 'de');
    const got = await p.page.evaluate(() => [document.getElementById('help-title').textContent, document.getElementById('terms-gate-title').textContent]);
    assert.deepEqual(got, ['ÜBER TARVO', 'TERMS OF USE']);
    await setLanguage(p, 'rs');
    const rs = await p.page.evaluate(() => [document.getElementById('help-title').textContent === aboutDocs.rs.title, document.getElementById('terms-gate-title').textContent]);
    assert.deepEqual(rs, [true, 'USLOVI KORIŠĆENJA']);
    await p.close();
  });
});

describe('picking files', () => {
  test('cancel says nothing; a refusal is told on the dashboard only; nothing opens a second dialog', async () => {
    const cases = [
      { rule: { reject: 'CANCEL' }, dashboard: true, alert: null },
      { rule: { reject: 'DESKTOP_PICK_UNAVAILABLE' }, dashboard: true, alert: 'Error: DESKTOP_PICK_UNAVAILABLE' },
      { rule: { reject: 'DESKTOP_PICK_UNAVAILABLE' }, dashboard: false, alert: null },
      { rule: { resolve: [] }, dashboard: true, alert: null },
    ];
    for (const c of cases) {
      const p = await openFrame(h, { answers: { pick_desktop_files: c.rule } });
      const warnings = [];
      p.page.on('console', (m) => {
        if (m.type() === 'warning') warnings.push(m.text());
      });
      if (c.dashboard) {
        await enterDashboard(p, { mode: 'encrypt' });
        await p.page.click('#btn-attach');
      } else {
        await p.page.evaluate(() => { pickAppFile('file'); });
      }
      await p.waitForInvocation('pick_desktop_files');
      if (c.alert) await p.page.waitForFunction(() => document.getElementById('app-alert').style.display === 'flex');
      else await p.page.waitForTimeout(300);
      const state = await alertState(p);
      assert.equal(state.shown ? state.text : null, c.alert, JSON.stringify(c));
      assert.equal((await p.invocations('pick_desktop_files')).length, 1);
      const failed = 'reject' in c.rule && c.rule.reject !== 'CANCEL';
      assert.equal(warnings.some((w) => w.startsWith('Desktop file picker failed')), failed);
      await p.close();
    }
  });

  test('a page without the shell interface falls back to the hidden file input of the kind', async () => {
    const p = await openFrame(h, { shell: false });
    const got = await p.page.evaluate(async () => {
      const clicked = [];
      for (const id of ['file-in', 'photo-in', 'video-in']) {
        document.getElementById(id).click = () => clicked.push(id);
      }
      for (const kind of ['file', 'photo', 'video', 'other']) await pickAppFile(kind);
      return clicked;
    });
    assert.deepEqual(got, ['file-in', 'photo-in', 'video-in', 'file-in']);
    await p.close();
  });
});

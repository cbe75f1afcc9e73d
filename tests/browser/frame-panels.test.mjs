// The alert and confirm box, the header menu with its closing rules, and the desktop panels:
// the input lock, the text mirror, the output panel, REPORT and the completion text.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startHarness } from './harness.mjs';
import { alertState, answerBox, clearClickGuard, enterDashboard, openFrame, press, setLanguage } from './frame-support.mjs';

let h;
before(async () => {
  h = await startHarness();
});
after(() => h.stop());

const outcome = (p) => p.page.evaluate(() => window.__answers);

describe('alert and confirm box', () => {
  let p;
  before(async () => {
    p = await openFrame(h);
  });
  after(() => p.close());

  test('an alert shows its text as plain text with one OK and resolves true', async () => {
    await p.page.evaluate(() => {
      window.__answers = [];
      appAlert('<b>two</b>\nlines').then((v) => window.__answers.push(v));
    });
    const state = await alertState(p);
    assert.deepEqual(state, { shown: true, confirm: false, text: '<b>two</b>\nlines', buttons: ['btn-main|OK'] });
    assert.equal(await p.page.evaluate(() => document.getElementById('app-alert-text').children.length), 0);
    // Lines show as lines.
    assert.equal(await p.page.evaluate(() => getComputedStyle(document.getElementById('app-alert-text')).whiteSpace), 'pre-wrap');
    await answerBox(p, 0);
    assert.deepEqual(await outcome(p), [true]);
    assert.equal((await alertState(p)).shown, false);
  });

  test('a confirm offers NO then YES and resolves false or true', async () => {
    for (const [index, want] of [[0, false], [1, true]]) {
      await p.page.evaluate(() => {
        window.__answers = [];
        appConfirm('Exit current session?').then((v) => window.__answers.push(v));
      });
      assert.deepEqual(await alertState(p), {
        shown: true,
        confirm: true,
        text: 'Exit current session?',
        buttons: ['btn-sec neon-action|NO', 'btn-main|YES'],
      });
      await answerBox(p, index);
      assert.deepEqual(await outcome(p), [want]);
    }
    // An alert after a confirm is one column again.
    await p.page.evaluate(() => { appAlert('x'); });
    assert.equal((await alertState(p)).confirm, false);
    await answerBox(p, 0);
  });

  test('a new box replaces the one shown; the first promise never settles', async () => {
    await p.page.evaluate(() => {
      window.__answers = [];
      appConfirm('first').then((v) => window.__answers.push(['first', v]));
      appAlert('second').then((v) => window.__answers.push(['second', v]));
    });
    const state = await alertState(p);
    assert.deepEqual([state.text, state.buttons], ['second', ['btn-main|OK']]);
    await answerBox(p, 0);
    await p.page.waitForTimeout(100);
    assert.deepEqual(await outcome(p), [['second', true]]);
  });

  test('only its buttons close it: not Escape, not a press outside; captions stay as they were', async () => {
    await p.page.evaluate(() => {
      setTimeout(() => {}, 0);
      appAlert('stay');
    });
    await p.page.keyboard.press('Escape');
    await p.page.mouse.click(5, 5);
    await setLanguage(p, 'ar');
    const state = await alertState(p);
    assert.deepEqual([state.shown, state.buttons], [true, ['btn-main|OK']]);
    await answerBox(p, 0);
    await p.page.evaluate(() => { appAlert('now'); });
    assert.deepEqual((await alertState(p)).buttons, ['btn-main|موافق']);
    await answerBox(p, 0);
    await setLanguage(p, 'en');
  });
});

describe('header menu', () => {
  let p;
  before(async () => {
    p = await openFrame(h);
    await enterDashboard(p);
  });
  after(() => p.close());

  const menu = () =>
    p.page.evaluate(() => ({
      shown: document.getElementById('app-menu').classList.contains('show'),
      labels: [...document.querySelectorAll('#app-menu > button')].map((b) => b.textContent),
      dir: document.getElementById('app-menu').getAttribute('dir'),
    }));

  test('opening relabels the items in the current language and sets the direction', async () => {
    await p.page.click('.app-menu-btn');
    assert.deepEqual(await menu(), {
      shown: true,
      labels: ['HELP', 'INSTALL GUIDE', 'RAM SETTINGS', 'LOCK APP', 'TERMS', 'PRIVACY', 'ABOUT'],
      dir: 'ltr',
    });
    await p.page.evaluate(() => closeAppMenu());
    for (const [code, labels, dir] of [
      ['rs', ['POMOĆ', 'INSTALACIJA', 'RAM PODEŠAVANJE', 'ZAKLJUČAJ APP', 'USLOVI', 'PRIVATNOST', 'O APLIKACIJI'], 'ltr'],
      ['de', ['HILFE', 'INSTALLATION', 'RAM EINSTELLEN', 'APP SPERREN', 'BEDINGUNGEN', 'DATENSCHUTZ', 'INFO'], 'ltr'],
      ['ar', null, 'rtl'],
    ]) {
      // A language change relabels the closed menu as well.
      await setLanguage(p, code);
      const got = await menu();
      assert.equal(got.shown, false);
      if (labels) assert.deepEqual(got.labels, labels);
      assert.equal(got.dir, dir);
    }
    await setLanguage(p, 'en');
  });

  test('a press outside closes the menu before the pressed control acts; the menu button closes it at the release', async () => {
    await clearClickGuard(p);
    await p.page.click('.app-menu-btn');
    assert.equal((await menu()).shown, true);
    // The press on HELP of step 2 closes the menu at the press, the release opens the help.
    await clearClickGuard(p);
    const help = await p.page.locator('.desktop-side-btn[data-action="open-help"]').boundingBox();
    await p.page.mouse.move(help.x + 5, help.y + 5);
    await p.page.mouse.down();
    assert.equal((await menu()).shown, false, 'closed at the press');
    assert.equal(await p.page.evaluate(() => document.getElementById('help-modal').classList.contains('show')), false);
    await p.page.mouse.up();
    assert.equal(await p.page.evaluate(() => document.getElementById('help-modal').classList.contains('show')), true);
    await p.page.evaluate(() => closeHelpModal());

    await clearClickGuard(p);
    await p.page.click('.app-menu-btn');
    await clearClickGuard(p);
    await p.page.click('.app-menu-btn');
    assert.equal((await menu()).shown, false);
  });

  test('Escape closes the menu, the memory popup and the document viewer together; the alert box stays', async () => {
    await p.page.evaluate(() => {
      toggleAppMenu();
      toggleRamModal();
      openHelpModal();
      appAlert('stays');
    });
    await p.page.keyboard.press('Escape');
    const got = await p.page.evaluate(() => [
      document.getElementById('app-menu').classList.contains('show'),
      document.getElementById('ram-modal').style.display,
      document.getElementById('help-modal').classList.contains('show'),
      document.getElementById('app-alert').style.display,
    ]);
    assert.deepEqual(got, [false, 'none', false, 'flex']);
    await answerBox(p, 0);
  });

  test('RAM SETTINGS closes the menu and toggles the memory popup; a press outside closes the popup', async () => {
    await clearClickGuard(p);
    await p.page.click('.app-menu-btn');
    await clearClickGuard(p);
    await p.page.click('#menu-ram');
    const open = await p.page.evaluate(() => [document.getElementById('app-menu').classList.contains('show'), document.getElementById('ram-modal').style.display]);
    assert.deepEqual(open, [false, 'block']);
    await clearClickGuard(p);
    await p.page.mouse.click(720, 500);
    assert.equal(await p.page.evaluate(() => document.getElementById('ram-modal').style.display), 'none');
  });
});

describe('desktop panels', () => {
  test('the input column locks on the dashboard without a mode, and only there', async () => {
    const p = await openFrame(h);
    const lock = () =>
      p.page.evaluate(() => {
        const msg = document.getElementById('msg');
        const button = document.getElementById('btn-process-main');
        return {
          readOnly: msg.readOnly,
          msgClass: msg.classList.contains('desktop-mode-locked'),
          wrap: document.querySelector('.msg-wrap').classList.contains('desktop-mode-locked-wrap'),
          attach: document.getElementById('btn-attach').disabled,
          pending: button.classList.contains('desktop-mode-pending'),
          aria: button.getAttribute('aria-disabled'),
          enabled: !button.disabled,
        };
      });
    const locked = { readOnly: true, msgClass: true, wrap: true, attach: true, pending: true, aria: 'true', enabled: true };
    const open = { readOnly: false, msgClass: false, wrap: false, attach: false, pending: false, aria: 'false', enabled: true };
    assert.deepEqual(await lock(), open, 'step 1');
    await enterDashboard(p);
    assert.deepEqual(await lock(), locked, 'dashboard without a mode');
    await press(p, '.mode-card.lock');
    await clearClickGuard(p);
    assert.deepEqual(await lock(), open, 'with a mode');
    await p.page.evaluate(() => {
      session.mode = '';
      nav(1);
    });
    assert.deepEqual(await lock(), open, 'back on step 1');
    await p.close();
  });

  test('the text result is mirrored into the message field on the dashboard', async () => {
    const p = await openFrame(h);
    await enterDashboard(p, { mode: 'encrypt' });
    const got = await p.page.evaluate(() => {
      const read = () => [document.getElementById('msg').value, document.querySelector('.msg-wrap').classList.contains('desktop-has-result-text')];
      document.getElementById('msg').value = 'typed';
      document.getElementById('out').value = 'TARVO-TEXT-V1:sealed';
      nav(4);
      const onDashboard = read();
      nav(1);
      const offDashboard = read();
      return { onDashboard, offDashboard };
    });
    assert.deepEqual(got.onDashboard, ['TARVO-TEXT-V1:sealed', true]);
    assert.deepEqual(got.offDashboard, ['TARVO-TEXT-V1:sealed', false]);
    await p.close();
  });

  test('the output panel copies the result cards under its heading; a press on a copy opens that result', async () => {
    const p = await openFrame(h);
    await enterDashboard(p, { mode: 'encrypt' });
    const panel = () =>
      p.page.evaluate(() => {
        const el = document.getElementById('desktop-file-panel');
        const empty = document.getElementById('desktop-file-empty');
        return {
          heading: [...el.querySelectorAll('.desktop-file-section-title')].map((t) => t.textContent),
          cards: [...el.querySelectorAll('.f-card')].map((c) => [c.dataset.action, c.dataset.index, c.dataset.source]),
          note: [empty.style.display, empty.textContent],
        };
      });
    assert.deepEqual(await panel(), { heading: [], cards: [], note: ['flex', 'No files selected'] });
    await p.page.evaluate(() => {
      session.results = [
        { name: 'enc_a_v3.txt', type: 'text/plain', size: 5, nativeSaved: true, nativeOutputToken: 'o1' },
        { name: 'enc_b_v3.txt', type: 'text/plain', size: 7, nativeSaved: true, nativeOutputToken: 'o2' },
      ];
      renderUI('res-ui', session.results);
    });
    assert.deepEqual(await panel(), {
      heading: ['FILE OUTPUT'],
      cards: [['open-gallery', '0', 'res-ui'], ['open-gallery', '1', 'res-ui']],
      note: ['none', 'No files selected'],
    });
    await p.page.click('#desktop-file-panel .f-card[data-index="1"]');
    assert.deepEqual(await p.page.evaluate(() => [document.getElementById('lightbox').style.display, document.getElementById('lb-counter').textContent]), ['flex', '2 / 2']);
    await p.page.evaluate(() => closeGallery());
    // A language change renews the heading and the note.
    await setLanguage(p, 'de');
    const de = await p.page.evaluate(() => [
      document.querySelector('#desktop-file-panel .desktop-file-section-title').textContent === i18n.de.output_files,
      document.getElementById('desktop-file-empty').textContent === i18n.de.no_files_selected,
    ]);
    assert.deepEqual(de, [true, true]);
    await setLanguage(p, 'en');
    // Deleting the last result empties the panel again.
    await p.page.evaluate(() => {
      deleteFileCard('res-ui', '1');
      deleteFileCard('res-ui', '0');
    });
    assert.deepEqual(await panel(), { heading: [], cards: [], note: ['flex', 'No files selected'] });
    await p.close();
  });

  test('REPORT before any run shows the empty session report in the viewer and keeps it cached', async () => {
    const p = await openFrame(h);
    await enterDashboard(p);
    const before = await p.page.evaluate(() => {
      const link = document.getElementById('desktop-report-link');
      return [link.textContent, link.title, link.classList.contains('show')];
    });
    assert.deepEqual(before, ['REPORT', '', false]);
    await press(p, '#desktop-report-link');
    await p.page.waitForFunction(() => document.querySelector('#lb-content-area pre.desktop-report-preview'));
    const view = await p.page.evaluate(() => {
      const report = session.lastReport;
      const link = document.getElementById('desktop-report-link');
      return {
        text: document.querySelector('pre.desktop-report-preview').textContent === report.text,
        length: report.text.length > 0,
        counter: document.getElementById('lb-counter').textContent === report.name,
        strip: document.getElementById('lb-thumb-strip').children.length,
        arrows: [document.getElementById('lb-prev').disabled, document.getElementById('lb-next').disabled],
        share: [document.getElementById('btn-share-file').style.display, typeof document.getElementById('btn-share-file').onclick],
        del: document.getElementById('btn-delete').style.display,
        gallery: galleryState,
        area: [document.getElementById('lb-content-area').style.cursor, document.getElementById('lb-content-area').onclick],
        link: [link.textContent, link.title === `Open report: ${report.name}`, link.classList.contains('show')],
      };
    });
    assert.deepEqual(view, {
      text: true,
      length: true,
      counter: true,
      strip: 0,
      arrows: [true, true],
      share: ['block', 'function'],
      del: 'none',
      gallery: null,
      area: ['default', null],
      link: ['REPORT', true, true],
    });
    // Asked again, the very same report comes back.
    const same = await p.page.evaluate(async () => {
      const first = session.lastReport;
      await openDesktopReportText();
      return session.lastReport === first;
    });
    assert.equal(same, true);
    // The tooltip keeps its language until the panel is drawn again; the text never changes.
    await setLanguage(p, 'de');
    const de = await p.page.evaluate(() => {
      const link = document.getElementById('desktop-report-link');
      const kept = link.title.startsWith('Open report: ');
      syncDesktopFilePanel();
      return [kept, link.title.startsWith(`${i18n.de.open_report}: `), link.textContent];
    });
    assert.deepEqual(de, [true, true, 'REPORT']);
    await p.close();
  });

  test('the completion text for a run', async () => {
    const p = await openFrame(h);
    const cases = [
      [undefined, 'en', 'Process complete.'],
      [0, 'en', 'Process complete.'],
      [1, 'en', 'Process complete.'],
      [2, 'en', 'Process complete. Files: 2.'],
      [12, 'en', 'Process complete. Files: 12.'],
    ];
    for (const [count, lang, want] of cases) {
      await setLanguage(p, lang);
      assert.equal(await p.page.evaluate((n) => desktopCompleteText(n === null ? undefined : n), count ?? null), want, String(count));
    }
    await setLanguage(p, 'de');
    const de = await p.page.evaluate(() => [desktopCompleteText(3), i18n.de.process_complete_count.replace('{count}', '3')]);
    assert.equal(de[0], de[1]);
    assert.ok(!de[0].includes('{count}'));
    await p.close();
  });
});

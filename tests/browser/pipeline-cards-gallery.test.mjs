// File cards, the gallery viewer and the report view in the real page.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startHarness } from './harness.mjs';

const ACCEPTED = JSON.stringify({
  version: 'TARVO_TERMS_2026_07_03_V2',
  accepted: true,
  language: 'en',
  acceptedAt: '2026-07-03T10:00:00.000Z',
});

let h;
before(async () => {
  h = await startHarness();
});
after(() => h.stop());

// One click event, as a keyboard press delivers it, so that each press runs its action once:
// the dispatcher swallows the click after a pointer release only within 450 ms, and a loaded
// machine can take longer than that between the two.
const press = (p, selector) => p.page.$eval(selector, (el) => el.click());

async function openDashboard({ answers = {}, viewport } = {}) {
  const p = await h.openPage({ storage: { tarvo_terms_acceptance: ACCEPTED }, answers, viewport });
  await p.page.fill('#p', 'pw');
  await press(p, '#btn-start');
  await press(p, '.mode-card[data-action="mode-encrypt"]');
  await p.page.waitForFunction(() => session.mode === 'encrypt');
  return p;
}

const input = (name, size = 100, i = 1) => ({
  nativeLarge: true,
  token: `desktop_file_${i}`,
  name,
  type: 'application/octet-stream',
  size,
  thumbnail: '',
  tarvoKind: 'other',
});
const output = (name, size = 100, i = 1) => ({
  name,
  type: 'text/plain',
  size,
  nativeSaved: true,
  nativeOutputToken: `desktop_output_${i}`,
  thumbnail: '',
});

// Puts records into the session's lists and draws both grids, as the queue does.
function setLists(p, files, results) {
  return p.page.evaluate(
    ([f, r]) => {
      session.files = f;
      session.results = r;
      renderUI('file-ui', session.files);
      renderUI('res-ui', session.results);
      updateRamStatus();
    },
    [files, results],
  );
}

function readCards(p, id) {
  return p.page.evaluate(
    (gridId) =>
      [...document.querySelectorAll(`#${gridId} > .f-card`)].map((card) => ({
        className: card.className,
        action: card.dataset.action,
        index: card.dataset.index,
        source: card.dataset.source,
        placeholder: card.querySelector('.f-thumb > .neon-placeholder').textContent,
        info: card.querySelector('.f-info').textContent,
        title: card.querySelector('.f-info').title,
        buttons: [...card.querySelectorAll('.f-actions > button')].map((b) => ({
          className: b.className,
          type: b.type,
          action: b.dataset.action,
          source: b.dataset.source,
          index: b.dataset.index,
          label: b.getAttribute('aria-label'),
          title: b.title,
          paths: [...b.querySelectorAll('svg path')].map((path) => path.getAttribute('d')),
          viewBox: b.querySelector('svg').getAttribute('viewBox'),
        })),
        rowClass: card.querySelector('.f-actions').className,
      })),
    id,
  );
}

function readViewer(p) {
  return p.page.evaluate(() => {
    const lb = document.getElementById('lightbox');
    const card = document.querySelector('#lb-content-area .lb-file-card');
    return {
      open: lb.style.display === 'flex',
      state: galleryState && { ...galleryState },
      counter: document.getElementById('lb-counter').textContent,
      prevDisabled: document.getElementById('lb-prev').disabled,
      nextDisabled: document.getElementById('lb-next').disabled,
      strip: [...document.querySelectorAll('#lb-thumb-strip > button.lb-thumb-item')].map(
        (b) => `${b.textContent}${b.classList.contains('active') ? '*' : ''}`,
      ),
      card: card && [...card.children].map((c) => `${c.className}=${c.textContent}`),
      cursor: document.getElementById('lb-content-area').style.cursor,
      share: document.getElementById('btn-share-file').style.display,
      del: document.getElementById('btn-delete').style.display,
    };
  });
}

async function alertText(p) {
  await p.page.waitForFunction(() => document.getElementById('app-alert').style.display === 'flex');
  return p.page.textContent('#app-alert-text');
}

describe('cards', () => {
  test('short names and placeholders of both grids', async () => {
    const p = await openDashboard();
    const names = [
      ['photo.jpg', 'photo.jpg', 'JPG', 'JPG', 'image'],
      ['holiday photos from the beach 2024.jpg', 'HOLIDAY_PHOTO....JPG', 'JPG', 'JPG', 'image'],
      ['exactly_21_characters', 'EXACTLY_21_CHARAC...', 'EXACTL', 'EXACTLY_21_CHARACTERS', 'file'],
      ['averyveryverylongname.document', 'AVERYVER....DOCUMENT', 'DOCUME', 'DOCUMENT', 'file'],
      ['report-2024-final-version.tar.gz', 'REPORT-2024-FI....GZ', 'GZ', 'GZ', 'file'],
      ['README', 'README', 'README', 'README', 'file'],
      ['twenty_characters.ab', 'twenty_characters.ab', 'AB', 'AB', 'file'],
      ['clip.MOV', 'clip.MOV', 'MOV', '▶', 'video'],
      ['manual.pdf', 'manual.pdf', 'PDF', 'PDF', 'pdf'],
      ['ends.with.dot.', 'ends.with.dot.', 'FILE', 'FILE', 'file'],
    ];
    await setLists(
      p,
      names.map(([n], i) => input(n, 1, i)),
      names.map(([n], i) => output(n, 1, i)),
    );
    const inputs = await readCards(p, 'file-ui');
    const results = await readCards(p, 'res-ui');
    names.forEach(([name, short, resultPlaceholder, inputPlaceholder, kind], i) => {
      assert.equal(results[i].info, short, name);
      assert.equal(inputs[i].info, short, name);
      assert.equal(results[i].placeholder, resultPlaceholder, name);
      assert.equal(inputs[i].placeholder, inputPlaceholder, name);
      assert.equal(results[i].className, `f-card type-${kind}`, name);
    });
    assert.equal(results[1].title, 'holiday_photos_from_the_beach_2024.jpg');
    await p.close();
  });

  test('card markup: data attributes, buttons, labels and icons', async () => {
    const p = await openDashboard();
    await setLists(p, [input('a.txt'), input('b.txt', 100, 2)], [output('enc_a_v3.txt')]);
    const [firstInput, secondInput] = await readCards(p, 'file-ui');
    const [result] = await readCards(p, 'res-ui');
    const bin = ['M3 6h18', 'M8 6V4h8v2', 'M19 6l-1 15H6L5 6', 'M10 11v6', 'M14 11v6'];
    assert.deepEqual(
      { action: secondInput.action, index: secondInput.index, source: secondInput.source, row: secondInput.rowClass },
      { action: 'open-gallery', index: '1', source: 'file-ui', row: 'f-actions' },
    );
    assert.deepEqual(firstInput.buttons, [
      { className: 'f-action delete', type: 'button', action: 'file-card-delete', source: 'file-ui', index: '0', label: 'Delete', title: 'Delete', paths: bin, viewBox: '0 0 24 24' },
    ]);
    assert.equal(result.rowClass, 'f-actions result');
    assert.deepEqual(result.buttons, [
      {
        className: 'f-action share', type: 'button', action: 'file-card-share', source: 'res-ui', index: '0', label: 'SHARE', title: 'SHARE',
        paths: ['M4 12v7a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-7', 'M16 6l-4-4-4 4', 'M12 2v13'], viewBox: '0 0 24 24',
      },
      { className: 'f-action delete', type: 'button', action: 'file-card-delete', source: 'res-ui', index: '0', label: 'Delete', title: 'Delete', paths: bin, viewBox: '0 0 24 24' },
    ]);
    // names are text, never markup
    await setLists(p, [input('<img src=x onerror=alert(1)>.txt')], []);
    assert.equal(await p.page.evaluate(() => document.querySelectorAll('#file-ui img').length), 0);
    await p.close();
  });

  test('deleting a card: the rest are redrawn in place, the footer follows, bad positions do nothing', async () => {
    const p = await openDashboard();
    await setLists(p, [input('a.txt', 1024, 1), input('b.txt', 2048, 2), input('c.txt', 4096, 3)], []);
    const footer = () => p.page.textContent('#ram-status');
    const before = await footer();
    await press(p, '#file-ui .f-card[data-index="1"] .f-action.delete');
    assert.deepEqual(await p.page.evaluate(() => session.files.map((f) => f.name)), ['a.txt', 'c.txt']);
    const cards = await readCards(p, 'file-ui');
    assert.deepEqual(cards.map((c) => [c.index, c.info]), [['0', 'a.txt'], ['1', 'c.txt']]);
    assert.notEqual(await footer(), before);
    assert.equal(await p.page.evaluate(() => document.getElementById('lightbox').style.display), 'none', 'no viewer opened');
    await p.page.evaluate(() => {
      deleteFileCard('file-ui', '7');
      deleteFileCard('file-ui', '-1');
      deleteFileCard('file-ui', 'x');
      deleteFileCard('file-ui', '1.5');
    });
    assert.equal(await p.page.evaluate(() => session.files.length), 2);
    await p.page.evaluate(() => deleteFileCard('file-ui', ''));
    assert.deepEqual(await p.page.evaluate(() => session.files.map((f) => f.name)), ['c.txt']);
    await p.close();
  });

  test('copies in the output panel open the viewer and delete like the cards', async () => {
    const p = await openDashboard();
    await setLists(p, [], [output('one.txt', 1, 1), output('two.txt', 1, 2), output('three.txt', 1, 3)]);
    await press(p, '#desktop-file-panel .f-card[data-index="0"] .f-action.delete');
    assert.deepEqual(await p.page.evaluate(() => session.results.map((r) => r.name)), ['two.txt', 'three.txt']);
    await press(p, '#desktop-file-panel .f-card[data-index="1"] .f-info');
    const viewer = await readViewer(p);
    assert.equal(viewer.counter, '2 / 2');
    assert.deepEqual(viewer.state, { isPre: false, index: 1, touchX: 0 });
    await p.close();
  });

  test('share buttons of result cards, in a narrow window', async () => {
    const p = await openDashboard({ viewport: { width: 800, height: 900 } });
    await setLists(p, [], [output('enc_a_v3.txt'), { ...output('plain.txt'), nativeSaved: false, nativeOutputToken: '' }]);
    await p.page.evaluate(() => nav(4));
    assert.equal(await p.page.isVisible('#res-ui .f-card[data-index="0"] .f-action.share'), true);
    await press(p, '#res-ui .f-card[data-index="0"] .f-action.share');
    assert.equal(await alertText(p), 'Sharing failed or was cancelled.');
    await p.page.click('#app-alert-actions button');
    await press(p, '#res-ui .f-card[data-index="1"] .f-action.share');
    assert.equal(await alertText(p), 'Sharing is not available here.');
    assert.equal(await p.page.evaluate(() => session.results.length), 2);
    await p.close();
  });
});

describe('gallery viewer', () => {
  test('counter, arrows and strip; positions are clamped and never wrap', async () => {
    const p = await openDashboard();
    const names = ['enc_report_v3.txt', 'clip.mp4', 'clip.mov', 'report.pdf', 'photo.jpeg', 'notes.document', 'name.'];
    await setLists(p, [], names.map((n, i) => output(n, 1, i)));
    await p.page.evaluate(() => openGallery(70, false));
    let v = await readViewer(p);
    assert.equal(v.open, true);
    assert.equal(v.counter, '7 / 7');
    assert.deepEqual([v.prevDisabled, v.nextDisabled], [false, true]);
    assert.deepEqual(v.strip, ['LOCK', '▶', '▶', 'PDF', 'JPEG', 'DOCU', 'FILE*']);
    await p.page.evaluate(() => galleryMove(1));
    assert.equal((await readViewer(p)).counter, '7 / 7');
    await press(p, '#lb-thumb-strip button[data-index="0"]');
    v = await readViewer(p);
    assert.equal(v.counter, '1 / 7');
    assert.deepEqual([v.prevDisabled, v.nextDisabled], [true, false]);
    await press(p, '#lb-next');
    assert.equal((await readViewer(p)).counter, '2 / 7');
    await press(p, '#lb-prev');
    assert.equal((await readViewer(p)).counter, '1 / 7');
    await p.page.evaluate(() => galleryMove(-1));
    assert.equal((await readViewer(p)).counter, '1 / 7');
    await p.close();
  });

  test('the file card, open with the system, and a refused open', async () => {
    const p = await openDashboard({
      answers: {
        open_desktop_saved_output: [{ resolve: 'SUCCESS' }, { reject: 'DESKTOP_OUTPUT_NOT_FOUND' }],
        open_desktop_large_input: { resolve: 'SUCCESS' },
      },
    });
    await setLists(p, [input('holiday.jpg', 5, 4)], [output('enc_report_v3.txt', 12345678, 9)]);
    await p.page.evaluate(() => openGallery(0, false));
    const v = await readViewer(p);
    assert.deepEqual(v.card, ['lb-file-ext=txt', 'lb-file-name=enc_report_v3.txt', 'lb-file-meta=11.8 MB']);
    assert.equal(v.cursor, 'pointer');
    assert.deepEqual([v.share, v.del], ['none', '']);
    await p.page.click('#lb-content-area');
    assert.deepEqual((await p.waitForInvocation('open_desktop_saved_output')).map((c) => c.args), [{ token: 'desktop_output_9' }]);
    await p.page.click('#lb-content-area');
    assert.equal(await alertText(p), 'Error: DESKTOP_OUTPUT_NOT_FOUND');
    await p.page.click('#app-alert-actions button');

    await p.page.evaluate(() => openGallery(0, true));
    assert.deepEqual((await readViewer(p)).card, ['lb-file-ext=jpg', 'lb-file-name=holiday.jpg', 'lb-file-meta=5 B']);
    await p.page.click('#lb-content-area');
    assert.deepEqual((await p.waitForInvocation('open_desktop_large_input')).map((c) => c.args), [{ token: 'desktop_file_4' }]);
    await p.close();
  });

  test('delete in the viewer: 3 / 3 becomes 2 / 2, the last one closes it', async () => {
    const p = await openDashboard();
    await setLists(p, [input('only.bin', 2048)], [output('a.txt', 1, 1), output('b.txt', 1, 2), output('c.txt', 1, 3)]);
    await p.page.evaluate(() => openGallery(2, false));
    await press(p, '#btn-delete');
    let v = await readViewer(p);
    assert.equal(v.counter, '2 / 2');
    assert.deepEqual(await p.page.evaluate(() => session.results.map((r) => r.name)), ['a.txt', 'b.txt']);
    assert.equal(await p.page.evaluate(() => document.querySelectorAll('#res-ui .f-card').length), 2);

    await p.page.evaluate(() => openGallery(0, true));
    await press(p, '#btn-delete');
    v = await readViewer(p);
    assert.equal(v.open, false);
    assert.equal(v.state, null);
    assert.deepEqual(await p.page.evaluate(() => [session.files.length, document.querySelectorAll('#file-ui .f-card').length]), [0, 0]);
    assert.equal(await p.page.textContent('#ram-status'), 'IN 0 B | OUT 2 B');
    await p.page.evaluate(() => openGallery(0, true));
    assert.equal((await readViewer(p)).open, false, 'an empty list opens nothing');
    await p.close();
  });

  test('keys: Escape and arrows do nothing, the buttons work from the keyboard', async () => {
    const p = await openDashboard();
    await setLists(p, [], [output('a.txt', 1, 1), output('b.txt', 1, 2)]);
    await p.page.evaluate(() => openGallery(0, false));
    await p.page.keyboard.press('Escape');
    await p.page.keyboard.press('ArrowRight');
    let v = await readViewer(p);
    assert.deepEqual([v.open, v.counter], [true, '1 / 2']);
    await p.page.focus('#lb-next');
    await p.page.keyboard.press('Enter');
    v = await readViewer(p);
    assert.equal(v.counter, '2 / 2');
    await p.page.focus('.btn-close-glass');
    await p.page.keyboard.press('Enter');
    v = await readViewer(p);
    assert.deepEqual([v.open, v.state], [false, null]);
    assert.equal(await p.page.evaluate(() => document.getElementById('lb-thumb-strip').children.length), 0);
    await p.close();
  });

  test('swipes: more than 44 pixels move one record', async () => {
    const p = await openDashboard();
    await setLists(p, [], [output('a.txt', 1, 1), output('b.txt', 1, 2), output('c.txt', 1, 3)]);
    await p.page.evaluate(() => openGallery(0, false));
    const swipe = (from, to) =>
      p.page.evaluate(
        ([a, b]) => {
          const area = document.getElementById('lb-content-area');
          const touch = (x) => new Touch({ identifier: 1, target: area, clientX: x, clientY: 10 });
          area.dispatchEvent(new TouchEvent('touchstart', { changedTouches: [touch(a)], bubbles: true }));
          area.dispatchEvent(new TouchEvent('touchend', { changedTouches: [touch(b)], bubbles: true }));
          return document.getElementById('lb-counter').textContent;
        },
        [from, to],
      );
    assert.equal(await swipe(200, 156), '1 / 3', '44 pixels');
    assert.equal(await swipe(200, 155), '2 / 3', '45 pixels to the left');
    assert.equal(await swipe(100, 300), '1 / 3', 'to the right');
    assert.equal(await swipe(100, 300), '1 / 3', 'to the right at the first record');
    await p.close();
  });
});

describe('report view', () => {
  test('the report in the lightbox, and nothing of it left in the viewer afterwards', async () => {
    const p = await openDashboard();
    await setLists(p, [], [output('a.txt', 1, 1), output('b.txt', 1, 2)]);
    const ids = await p.page.evaluate(async () => {
      const first = await ensureSessionReport();
      const second = await ensureSessionReport();
      return [first === second, first.name, /Session ID         : (TARVO-\w+)/.exec(first.text)[1]];
    });
    assert.deepEqual(ids.slice(0, 2), [true, 'TARVO_VEXO_REPORT.txt']);
    await p.page.evaluate(() => openDesktopReportText());
    const report = await p.page.evaluate(() => ({
      text: document.querySelector('#lb-content-area pre.desktop-report-preview').textContent,
      counter: document.getElementById('lb-counter').textContent,
      share: document.getElementById('btn-share-file').style.display,
      del: document.getElementById('btn-delete').style.display,
      state: galleryState,
      stored: session.lastReport.text,
    }));
    assert.equal(report.text, report.stored);
    assert.ok(report.text.includes(`Session ID         : ${ids[2]}`));
    assert.deepEqual([report.counter, report.share, report.del, report.state], ['TARVO_VEXO_REPORT.txt', 'block', 'none', null]);
    await p.page.evaluate(() => {
      galleryMove(1);
      setGalleryIndex(1);
    });
    assert.equal(await p.page.textContent('#lb-counter'), 'TARVO_VEXO_REPORT.txt');

    await p.page.evaluate(() => openGallery(1, false));
    const v = await readViewer(p);
    assert.deepEqual([v.counter, v.share, v.del], ['2 / 2', 'none', '']);
    await p.page.evaluate(() => closeGallery());
    assert.equal((await readViewer(p)).open, false);
    await p.close();
  });
});

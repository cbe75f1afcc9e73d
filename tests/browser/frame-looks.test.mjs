// The layouts the style sheet gives each window size, read back from Chromium's computed
// styles and boxes: narrow card, wide step 1, the dashboard and its compact variant.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { startHarness } from './harness.mjs';
import { enterDashboard, openFrame } from './frame-support.mjs';

let h;
before(async () => {
  h = await startHarness();
});
after(() => h.stop());

// An element as Chromium draws it, read back through ImageMagick: at(x, y) gives [r, g, b].
async function pixelsOf(handle) {
  const ppm = execFileSync('convert', ['png:-', '-depth', '8', 'ppm:-'], { input: await handle.screenshot() });
  const head = ppm.toString('latin1', 0, 32).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  const [width, height] = [Number(head[1]), Number(head[2])];
  const at = (x, y) => [...ppm.subarray(head[0].length + 3 * (y * width + x), head[0].length + 3 * (y * width + x) + 3)];
  return { width, height, at };
}

// The points where two drawings of one element differ.
function changed(a, b, threshold = 24) {
  const points = [];
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      const [p, q] = [a.at(x, y), b.at(x, y)];
      if (p.some((v, i) => Math.abs(v - q[i]) > threshold)) points.push({ x, y, rgb: p });
    }
  }
  return points;
}

const rgbOf = (css) => css.match(/^rgb\((\d+), (\d+), (\d+)\)$/).slice(1).map(Number);

function layout(p) {
  return p.page.evaluate(() => {
    const box = (sel) => {
      const el = document.querySelector(sel);
      const r = el.getBoundingClientRect();
      const cs = getComputedStyle(el);
      return { x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width), h: Math.round(r.height), shown: cs.display !== 'none' && r.width > 0 };
    };
    return {
      container: box('.app-container'),
      header: box('.header'),
      steps: ['#step-1', '#step-2', '#step-3', '#step-4'].map(box),
      brand: box('.brand-mark'),
      headerH: getComputedStyle(document.querySelector('.app-container')).getPropertyValue('--tarvo-header-h').trim(),
      startSelect: box('.start-lang-select'),
      scrolls: document.scrollingElement.scrollHeight > innerHeight || document.scrollingElement.scrollWidth > innerWidth,
    };
  });
}

describe('window sizes', () => {
  test('899 px is narrow, 900 px is wide: one step at a time below, the dashboard at and above', async () => {
    const cases = [
      { width: 899, height: 800, dashboard: false },
      { width: 900, height: 800, dashboard: true },
    ];
    for (const c of cases) {
      const p = await openFrame(h, { viewport: { width: c.width, height: c.height } });
      const start = await layout(p);
      await enterDashboard(p, { mode: 'encrypt' });
      const dash = await layout(p);
      if (c.dashboard) {
        // Step 1 alone, full window, without header; then three columns side by side.
        assert.equal(start.container.w, c.width);
        assert.equal(start.header.shown, false);
        assert.equal(start.startSelect.shown, true);
        const [, two, three, four] = dash.steps;
        assert.deepEqual([dash.steps[0].shown, two.shown, three.shown, four.shown], [false, true, true, true]);
        assert.ok(two.x < three.x && three.x < four.x, 'steps 2, 3, 4 from left to right');
        assert.equal(two.y, three.y);
        assert.equal(three.y, four.y);
        assert.equal(dash.header.shown, true);
      } else {
        assert.ok(start.container.w <= 450, 'a phone-sized card');
        assert.equal(start.header.shown, true);
        assert.equal(start.startSelect.shown, false);
        assert.deepEqual(dash.steps.map((s) => s.shown), [false, false, true, false]);
      }
      assert.equal(dash.scrolls, false, 'the page itself never scrolls');
      await p.close();
    }
  });

  test('the compact dashboard at 760 px high, not at 761 px; the small brand block at 720 px, not 721 px', async () => {
    const cases = [
      { width: 1440, height: 761, headerH: '94px', header: 94, brand: 118 },
      { width: 1440, height: 760, headerH: '82px', header: 82, brand: 118 },
      { width: 1440, height: 721, headerH: '82px', header: 82, brand: 118 },
      { width: 1440, height: 720, headerH: '82px', header: 82, brand: 96 },
      { width: 800, height: 721, headerH: '', header: null, brand: 118 },
      { width: 800, height: 720, headerH: '', header: null, brand: 96 },
    ];
    for (const c of cases) {
      const p = await openFrame(h, { viewport: { width: c.width, height: c.height } });
      const start = await layout(p);
      assert.equal(start.brand.w, c.brand, `brand mark at ${c.width}x${c.height}`);
      assert.equal(start.brand.h, c.brand);
      if (c.header !== null) {
        await enterDashboard(p);
        const dash = await layout(p);
        assert.equal(dash.headerH, c.headerH, `header token at ${c.height}`);
        assert.equal(dash.header.h, c.header);
      }
      await p.close();
    }
  });

  test('a portrait window at least 900 px wide keeps every panel inside the window', async () => {
    const p = await openFrame(h, { viewport: { width: 1000, height: 1200 } });
    await enterDashboard(p, { mode: 'encrypt' });
    const dash = await layout(p);
    for (const s of dash.steps.slice(1)) {
      assert.ok(s.shown);
      assert.ok(s.x >= 0 && s.x + s.w <= 1000 && s.y >= 0 && s.y + s.h <= 1200, JSON.stringify(s));
    }
    assert.equal(dash.scrolls, false);
    await p.close();
  });
});

describe('the dashboard', () => {
  let p;
  before(async () => {
    p = await openFrame(h, { viewport: { width: 1440, height: 900 } });
    await enterDashboard(p);
  });
  after(() => p.close());

  test('controls that the dashboard hides stay hidden, also when script shows them', async () => {
    const hidden = await p.page.evaluate(() => {
      document.getElementById('btn-share-file').style.display = 'block';
      const sels = [
        '.msg-tools [data-action="share-text"]', '.result-actions [data-action="share-text"]', '#btn-share-file',
        '#btn-photo', '#btn-video', '.back-action', '.mode-brief', '#res-ui', '#result-log',
        '.result-new-session', '.select-head', '.msg-tools [data-action="copy-text"]',
      ];
      return sels.filter((s) => getComputedStyle(document.querySelector(s)).display !== 'none');
    });
    assert.deepEqual(hidden, []);
    const inert = await p.page.evaluate(() => {
      const select = getComputedStyle(document.querySelector('.lang-select'));
      const out = document.getElementById('out').getBoundingClientRect();
      return [select.opacity, select.pointerEvents, out.width, out.height, getComputedStyle(document.getElementById('out')).opacity];
    });
    assert.deepEqual(inert, ['0', 'none', 1, 1, '0']);
  });

  test('without a mode the input column is dimmed and ATTACH and the process button look pending', async () => {
    const looks = () =>
      p.page.evaluate(() => {
        const cs = (sel) => getComputedStyle(document.querySelector(sel));
        return {
          msg: cs('#msg').opacity,
          tools: [cs('.msg-tools').opacity, cs('.msg-tools').pointerEvents],
          attach: [cs('#btn-attach').opacity, cs('#btn-attach').cursor],
          process: [cs('#btn-process-main').backgroundColor, cs('#btn-process-main').opacity],
        };
      });
    assert.deepEqual(await looks(), {
      msg: '0.48',
      tools: ['0.42', 'none'],
      attach: ['0.42', 'not-allowed'],
      process: ['rgba(9, 21, 21, 0.74)', '0.78'],
    });
    await p.page.evaluate(() => setMode('encrypt'));
    // The process button's colours ease over 0.3 s; frames may come slowly on a busy machine.
    await p.page.waitForFunction(() => getComputedStyle(document.getElementById('btn-process-main')).opacity === '1');
    await p.page.waitForFunction(
      () => getComputedStyle(document.getElementById('btn-process-main')).backgroundColor === 'rgb(0, 255, 204)',
    );
    assert.deepEqual(await looks(), {
      msg: '1',
      tools: ['1', 'auto'],
      attach: ['1', 'pointer'],
      process: ['rgb(0, 255, 204)', '1'],
    });
  });

  test('PASTE gives way to Copy while the message field shows the result', async () => {
    const tools = () =>
      p.page.evaluate(() =>
        ['paste-text', 'copy-text'].map((a) => getComputedStyle(document.querySelector(`.msg-tools [data-action="${a}"]`)).display !== 'none'),
      );
    assert.deepEqual(await tools(), [true, false]);
    await p.page.evaluate(() => {
      document.getElementById('out').value = 'TARVO-TEXT-V1:abc';
      nav(4);
    });
    assert.deepEqual(await tools(), [false, true]);
  });

  test('a protected text wraps at the edge of the field; the words of a message stay whole', async () => {
    // UNLOCK takes a protected text in and gives the message out; LOCK the other way round.
    const cases = [
      { mode: 'encrypt', result: false, msg: 'normal' },
      { mode: 'encrypt', result: true, msg: 'break-all' },
      { mode: 'decrypt', result: false, msg: 'break-all' },
      { mode: 'decrypt', result: true, msg: 'normal' },
    ];
    for (const c of cases) {
      const got = await p.page.evaluate(({ mode, result }) => {
        setMode(mode);
        document.getElementById('out').value = result ? 'result' : '';
        syncDesktopTextOutput();
        return getComputedStyle(document.getElementById('msg')).wordBreak;
      }, c);
      assert.equal(got, c.msg, JSON.stringify(c));
    }
    await p.page.evaluate(() => setMode('encrypt'));
  });

  test('many input cards scroll inside their row; the message row stays between 88 px and 26 %', async () => {
    const got = await p.page.evaluate(() => {
      const files = Array.from({ length: 40 }, (_, i) => ({ nativeLarge: true, token: `t${i}`, name: `f${i}.bin`, size: 10 }));
      session.files = files;
      renderUI('file-ui', files);
      const grid = document.getElementById('file-ui');
      const step = document.getElementById('step-3').getBoundingClientRect();
      const msgRow = document.querySelector('.msg-wrap').getBoundingClientRect();
      return {
        gridScrolls: grid.scrollHeight > grid.clientHeight,
        pageScrolls: document.scrollingElement.scrollHeight > innerHeight,
        stepBottom: step.bottom <= innerHeight,
        msgRow: msgRow.height,
        panel: step.height,
      };
    });
    assert.equal(got.gridScrolls, true);
    assert.equal(got.pageScrolls, false);
    assert.equal(got.stepBottom, true);
    assert.ok(got.msgRow >= 88 && got.msgRow <= got.panel * 0.26 + 1, JSON.stringify(got));
  });

  test('the output panel brightens step 4 once it holds cards', async () => {
    const glow = () => p.page.evaluate(() => getComputedStyle(document.getElementById('step-4'), '::before').opacity);
    await p.page.evaluate(() => {
      session.results = [];
      renderUI('res-ui', []);
    });
    assert.equal(await glow(), '1');
    await p.page.evaluate(() => {
      session.results = [{ name: 'enc_a_v3.txt', type: 'text/plain', size: 5, nativeSaved: true, nativeOutputToken: 'o1' }];
      renderUI('res-ui', session.results);
    });
    assert.equal(await glow(), '0.72');
  });

  test('a long size text is cut with an ellipsis at 260 px', async () => {
    const got = await p.page.evaluate(() => {
      const status = document.getElementById('ram-status');
      status.textContent = 'IN 999.9 MB | OUT 999.9 MB '.repeat(4);
      const cs = getComputedStyle(status);
      return [status.getBoundingClientRect().width, status.scrollWidth > status.clientWidth, cs.textOverflow];
    });
    assert.ok(got[0] <= 260);
    assert.deepEqual(got.slice(1), [true, 'ellipsis']);
  });
});

describe('narrow windows', () => {
  test('the result log hides while empty; the size text is cut at min(210px, 52vw)', async () => {
    const p = await openFrame(h, { viewport: { width: 360, height: 800 } });
    await enterDashboard(p);
    const got = await p.page.evaluate(() => {
      nav(4);
      const log = document.getElementById('result-log');
      const before = getComputedStyle(log).display;
      session.activityLog = ['Session cleaned.'];
      renderResultLog();
      const status = document.getElementById('ram-status');
      status.textContent = 'IN 999.9 MB | OUT 999.9 MB '.repeat(4);
      return {
        before,
        after: getComputedStyle(log).display,
        width: status.getBoundingClientRect().width,
        cut: status.scrollWidth > status.clientWidth,
        emptyNote: getComputedStyle(document.getElementById('desktop-file-empty')).display,
      };
    });
    assert.equal(got.before, 'none');
    assert.equal(got.after, 'block');
    assert.ok(got.width <= Math.min(210, 0.52 * 360) + 0.5, String(got.width));
    assert.equal(got.cut, true);
    // The dashboard's notice sets its display inline; narrow windows still keep it hidden.
    assert.equal(got.emptyNote, 'none');
    await p.close();
  });

  // Without the toolkit's look the select would show only its label, nothing that says it opens.
  test('the header language select draws a chevron in its text colour, clear of every label', async () => {
    const p = await openFrame(h, { viewport: { width: 420, height: 860 } });
    await p.page.evaluate(() => document.fonts.ready);
    const select = await p.page.$('.lang-select');
    const restyle = (props) => p.page.evaluate((pr) => Object.assign(document.querySelector('.lang-select').style, pr), props);
    const look = () =>
      p.page.evaluate(() => {
        const el = document.querySelector('.lang-select');
        const cs = getComputedStyle(el);
        return {
          color: cs.color,
          background: cs.backgroundColor,
          paddingRight: parseFloat(cs.paddingRight),
          borderRight: parseFloat(cs.borderRightWidth),
          options: [...el.options].map((o) => o.value),
        };
      });

    // The mark is what the background image adds; the label is what the text colour adds.
    const markFor = async () => {
      const full = await pixelsOf(select);
      await restyle({ backgroundImage: 'none' });
      const bare = await pixelsOf(select);
      await restyle({ backgroundImage: '' });
      return { full, points: changed(full, bare) };
    };

    for (const colour of [null, 'rgb(255, 170, 0)']) {
      const where = colour || 'the page\'s own text colour';
      await restyle({ color: colour || '' });
      const style = await look();
      const { full, points } = await markFor();
      assert.ok(points.length >= 8, `${where}: a mark is drawn (${points.length} points)`);

      // Every point of the mark lies between the background and the text colour, some of them
      // at the text colour itself.
      const [fg, bg] = [rgbOf(style.color), rgbOf(style.background)];
      const channels = [0, 1, 2].filter((i) => Math.abs(fg[i] - bg[i]) > 60);
      let strongest = 0;
      for (const { x, y, rgb } of points) {
        const share = channels.map((i) => (rgb[i] - bg[i]) / (fg[i] - bg[i]));
        assert.ok(
          share.every((a) => a > -0.05 && a < 1.05 && Math.abs(a - share[0]) < 0.12),
          `${where}: rgb(${rgb}) at ${x},${y} is not a shade of ${style.color} on ${style.background}`,
        );
        strongest = Math.max(strongest, ...share);
      }
      assert.ok(strongest > 0.8, `${where}: the mark reaches the text colour (${strongest.toFixed(2)})`);

      // At the right end, in the padding, and level with the label's middle.
      const xs = points.map((q) => q.x);
      const ys = points.map((q) => q.y);
      const padStart = full.width - style.borderRight - style.paddingRight;
      assert.ok(Math.min(...xs) >= padStart, `${where}: the mark starts at ${Math.min(...xs)}, in the padding from ${padStart}`);
      assert.ok(Math.max(...xs) < full.width - style.borderRight - 4, `${where}: the mark keeps off the border`);
      const middle = (Math.min(...ys) + Math.max(...ys)) / 2;
      assert.ok(Math.abs(middle - (full.height - 1) / 2) <= 1.5, `${where}: the mark's middle ${middle} of ${full.height}`);
    }
    await restyle({ color: '' });

    // Every language's label ends before the mark begins.
    const { points } = await markFor();
    const markLeft = Math.min(...points.map((q) => q.x));
    await restyle({ backgroundImage: 'none', color: 'transparent' });
    const empty = await pixelsOf(select);
    for (const value of (await look()).options) {
      await p.page.evaluate((v) => {
        const el = document.querySelector('.lang-select');
        el.value = v;
        el.style.color = '';
      }, value);
      const label = changed(await pixelsOf(select), empty);
      assert.ok(label.length > 0, `${value}: the label is drawn`);
      const right = Math.max(...label.map((q) => q.x));
      assert.ok(right < markLeft - 1, `${value}: the label ends at ${right}, the mark begins at ${markLeft}`);
      await restyle({ color: 'transparent' });
    }
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test('UNLOCK hides PHOTO and VIDEO', async () => {
    const p = await openFrame(h, { viewport: { width: 800, height: 900 } });
    await enterDashboard(p, { mode: 'decrypt' });
    const shown = await p.page.evaluate(() =>
      ['#btn-attach', '#btn-photo', '#btn-video'].map((s) => getComputedStyle(document.querySelector(s)).display !== 'none'),
    );
    assert.deepEqual(shown, [true, false, false]);
    await p.close();
  });
});

describe('menus and layers', () => {
  test('menu items align right for Arabic and left otherwise', async () => {
    const p = await openFrame(h);
    await enterDashboard(p);
    const align = (code) =>
      p.page.evaluate((c) => {
        const select = document.querySelector('.lang-select');
        select.value = c;
        select.dispatchEvent(new Event('change', { bubbles: true }));
        toggleAppMenu();
        const result = [document.getElementById('app-menu').dir, getComputedStyle(document.getElementById('menu-help')).textAlign];
        closeAppMenu();
        return result;
      }, code);
    assert.deepEqual(await align('ar'), ['rtl', 'right']);
    assert.deepEqual(await align('de'), ['ltr', 'left']);
    await p.close();
  });

  test('overlays stack: viewer, loader, terms gate, alert box, document viewer; the viewer panic button on top', async () => {
    const p = await openFrame(h, { terms: false });
    const topAt = (x, y) => p.page.evaluate(([px, py]) => {
      const el = document.elementFromPoint(px, py);
      const layer = el && el.closest('#lightbox, #loader, #terms-gate, #app-alert, #help-modal, #gallery-panic');
      return layer ? layer.id : null;
    }, [x, y]);
    await p.page.evaluate(() => {
      document.getElementById('lightbox').style.display = 'flex';
      document.getElementById('loader').style.display = 'flex';
    });
    // The terms gate is showing at start; the loader and the viewer lie below it.
    assert.equal(await topAt(720, 450), 'terms-gate');
    await p.page.evaluate(() => document.getElementById('terms-gate').classList.remove('show'));
    assert.equal(await topAt(720, 450), 'loader');
    await p.page.evaluate(() => { appAlert('x'); });
    assert.equal(await topAt(10, 10), 'app-alert');
    await p.page.evaluate(() => openHelpModal());
    assert.equal(await topAt(10, 10), 'help-modal');
    await p.page.evaluate(() => {
      closeHelpModal();
      document.getElementById('app-alert').style.display = 'none';
      document.getElementById('loader').style.display = 'none';
    });
    const panic = await p.page.evaluate(() => {
      const r = document.getElementById('gallery-panic').getBoundingClientRect();
      const el = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
      return { top: r.top, right: innerWidth - r.right, size: r.width, hit: el && el.id, position: getComputedStyle(el).position };
    });
    assert.deepEqual(panic, { top: 16, right: 18, size: 42, hit: 'gallery-panic', position: 'fixed' });
    await p.close();
  });
});

describe('step 1 entering again', () => {
  // Each way back to step 1 starts the step's entry animation. The trigger and the readings
  // happen in one task: the animations are paused and stepped through by hand, so a slow
  // machine cannot let them end before the select is measured.
  const RETURNS = [
    { name: 'LOCK APP', run: 'lock' },
    { name: 'EXIT answered YES', run: 'exit' },
    { name: 'panic clear', run: 'panic' },
  ];
  const SIZES = [
    { width: 1440, height: 900 },
    { width: 1280, height: 720 },
  ];

  for (const size of SIZES) {
    test(`the language select stays 18 px from the top and 22 px from the right at ${size.width}x${size.height}`, async () => {
      const p = await openFrame(h, { viewport: size });
      for (const r of RETURNS) {
        await enterDashboard(p, { mode: 'encrypt' });
        const got = await p.page.evaluate(async (how) => {
          const press = (sel) => {
            const el = document.querySelector(sel);
            el.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, cancelable: true }));
            suppressNextClickUntil = 0;
          };
          if (how === 'lock') press('#menu-lock');
          if (how === 'panic') press('.logo');
          if (how === 'exit') {
            const answered = resetSystem();
            document.querySelectorAll('#app-alert-actions button')[1].click();
            await answered;
          }
          const step = document.getElementById('step-1');
          // The entry runs once; the brand mark's glows loop for good and are left alone.
          const entering = document
            .getAnimations()
            .filter((a) => step.contains(a.effect && a.effect.target) && a.effect.getComputedTiming().iterations !== Infinity);
          const select = document.querySelector('.start-lang-select');
          const readings = [];
          for (const at of [0, 100, 200, 300, 399]) {
            for (const a of entering) {
              a.pause();
              a.currentTime = at;
            }
            const box = select.getBoundingClientRect();
            readings.push([at, Math.round(box.top), Math.round(innerWidth - box.right)]);
          }
          for (const a of entering) a.finish();
          return { names: [...new Set(entering.map((a) => a.animationName))].sort(), readings, active: step.classList.contains('active') };
        }, r.run);
        assert.equal(got.active, true, r.name);
        assert.ok(got.names.includes('slideUp'), `${r.name}: step 1 enters with slideUp (${got.names})`);
        for (const [at, top, right] of got.readings) {
          assert.deepEqual([top, right], [18, 22], `${r.name} at ${at} ms`);
        }
      }
      assert.deepEqual(p.errors, []);
      await p.close();
    });
  }
});

describe('native controls', () => {
  // WebKitGTK draws a select or a checkbox with the toolkit's light look until its native look
  // is turned off; on this dark page their light labels and boxes then cannot be seen.
  test('no select or checkbox that shows is left to the toolkit, in either layout', async () => {
    const native = (p) =>
      p.page.evaluate(() =>
        [...document.querySelectorAll('select, input[type="checkbox"], input[type="radio"], input[type="file"]')]
          // The dashboard's header select is made invisible and inert; the language control stands in.
          .filter((el) => el.getClientRects().length > 0 && getComputedStyle(el).pointerEvents !== 'none')
          .map((el) => `${el.id || el.className}:${getComputedStyle(el).appearance}`),
      );
    for (const viewport of [{ width: 800, height: 900 }, { width: 1440, height: 900 }]) {
      // A first start shows step 1 under the terms gate with its checkbox; then the dashboard.
      const first = await openFrame(h, { viewport, terms: false });
      const seen = await native(first);
      await first.close();
      const p = await openFrame(h, { viewport });
      await enterDashboard(p, { mode: 'encrypt' });
      seen.push(...(await native(p)));
      await p.close();
      const where = `${viewport.width}x${viewport.height}`;
      assert.ok(seen.some((s) => s.startsWith('terms-accept-check:')), `${where}: the checkbox was seen: ${seen}`);
      assert.ok(seen.some((s) => /lang-select/.test(s)), `${where}: a language select was seen: ${seen}`);
      assert.deepEqual(seen.filter((s) => !s.endsWith(':none')), [], where);
    }
  });
});

describe('style points', () => {
  test('gallery strip snapping, the narrow step-4 title and the step-3 glow', async () => {
    const narrow = await openFrame(h, { viewport: { width: 800, height: 900 } });
    await enterDashboard(narrow, { mode: 'encrypt' });
    const fonts = await narrow.page.evaluate(() => {
      nav(4);
      const family = (sel) => getComputedStyle(document.querySelector(sel)).fontFamily;
      return { step4: family('.result-title'), step3: family('#step-3 .section-title'), step2: family('.select-head') };
    });
    assert.equal(fonts.step4, 'Inter, sans-serif');
    assert.deepEqual([fonts.step3, fonts.step2], [fonts.step4, fonts.step4], 'like the other narrow headings');
    await narrow.close();

    const wide = await openFrame(h);
    await enterDashboard(wide, { mode: 'encrypt' });
    const got = await wide.page.evaluate(() => ({
      snap: getComputedStyle(document.getElementById('lb-thumb-strip')).scrollSnapType,
      item: (() => {
        const item = document.createElement('button');
        item.className = 'lb-thumb-item';
        document.getElementById('lb-thumb-strip').append(item);
        const align = getComputedStyle(item).scrollSnapAlign;
        item.remove();
        return align;
      })(),
      glow: getComputedStyle(document.getElementById('step-3')).backgroundImage,
    }));
    assert.equal(got.snap, 'x mandatory');
    assert.equal(got.item, 'center');
    assert.match(got.glow, /^radial-gradient\(rgba\(0, 255, 204, [\d.]+\), rgba\(0, 255, 204, [\d.]+\) 35%, rgba\(9, 29, 28, 0\) 70%\)$/);
    await wide.close();
  });
});

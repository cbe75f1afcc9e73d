// The served document against the hand-written tables of its ids, actions, caption keys and
// initial texts; then what start-up changes in it, and that it loads without a policy
// violation or a console error.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startHarness } from './harness.mjs';
import { openFrame } from './frame-support.mjs';

// id: the element it must be (tag and classes, in the markup's order of classes).
const IDS = {
  'app-menu': 'div.app-menu',
  'menu-help': 'button.app-menu-item',
  'menu-install': 'button.app-menu-item',
  'menu-ram': 'button.app-menu-item',
  'menu-lock': 'button.app-menu-item',
  'menu-terms': 'button.app-menu-item',
  'menu-privacy': 'button.app-menu-item',
  'menu-about': 'button.app-menu-item',
  'ram-modal': 'div',
  'step-1': 'div.step-page.active',
  'step-2': 'div.step-page',
  p: 'input',
  'btn-start': 'button.btn-main',
  'step-3': 'div.step-page',
  msg: 'textarea',
  'file-in': 'input',
  'photo-in': 'input',
  'video-in': 'input',
  'file-ui': 'div.file-grid',
  'btn-attach': 'button.btn-sec.btn-add.capture-btn',
  'btn-process-main': 'button.btn-main',
  'btn-photo': 'button.btn-sec.btn-add.capture-btn.capture-camera',
  'btn-video': 'button.btn-sec.btn-add.capture-btn.capture-camera',
  'mode-brief-title': 'div.mode-brief-title',
  'mode-brief-text': 'div.mode-brief-text',
  'step-4': 'div.step-page',
  'desktop-file-empty': 'div.desktop-file-empty',
  'desktop-file-panel': 'div.desktop-file-panel',
  out: 'textarea',
  'res-ui': 'div.file-grid',
  'btn-dl-all': 'button.btn-sec.result-pair-action.icon-action',
  'desktop-report-link': 'button.desktop-report-link',
  'result-log': 'div.result-log',
  'footer-date': 'div.footer-date',
  'ram-indicator': 'div',
  'ram-status': 'div.ram-status',
  'footer-time': 'div.footer-time',
  loader: 'div',
  'matrix-bg': 'div',
  'loader-status': 'div',
  lightbox: 'div',
  'lb-counter': 'div',
  'lb-prev': 'button.lb-nav-btn',
  'lb-next': 'button.lb-nav-btn',
  'gallery-panic': 'button.gallery-panic',
  'lb-content-area': 'div',
  'lb-thumb-strip': 'div.lb-thumb-strip',
  'btn-share-file': 'button.action-btn',
  'btn-delete': 'button.action-btn',
  'app-alert': 'div.app-alert',
  'app-alert-text': 'div.app-alert-text',
  'app-alert-actions': 'div.app-alert-actions',
  'terms-gate': 'div.terms-gate',
  'terms-gate-title': 'div.terms-gate-title',
  'terms-gate-text': 'div.terms-gate-text',
  'terms-accept-check': 'input',
  'terms-accept-label': 'span',
  'terms-gate-note': 'div.terms-gate-note',
  'help-modal': 'div.help-modal',
  'help-title': 'div',
  'help-intro': 'div.help-intro',
  'help-sections': 'div',
  'help-close': 'button.btn-sec.btn-back-hover',
};

// Every data-action of the markup in document order: [value, element].
const ACTIONS = [
  ['panic-lock', 'button.logo.logo-panic-mark'],
  ['language', 'select.lang-select'],
  ['toggle-menu', 'button.ram-settings-btn.app-menu-btn'],
  ['open-help', '#menu-help'],
  ['open-install', '#menu-install'],
  ['open-ram', '#menu-ram'],
  ['lock-app', '#menu-lock'],
  ['open-terms', '#menu-terms'],
  ['open-privacy', '#menu-privacy'],
  ['open-about', '#menu-about'],
  ['set-ram', 'div.ram-option'],
  ['set-ram', 'div.ram-option'],
  ['set-ram', 'div.ram-option'],
  ['set-ram', 'div.ram-option'],
  ['start', '#btn-start'],
  ['mode-encrypt', 'div.btn-module.lock.mode-card'],
  ['mode-decrypt', 'div.btn-module.unlock.mode-card'],
  ['new-session', 'button.desktop-side-btn'],
  ['lock-app', 'button.desktop-side-btn'],
  ['open-help', 'button.desktop-side-btn'],
  ['reset-session', 'button.btn-mini-reset.exit-btn'],
  ['paste-text', 'button.msg-tool-btn'],
  ['copy-text', 'button.msg-tool-btn.desktop-result-text-action'],
  ['share-text', 'button.msg-tool-btn.desktop-result-text-action'],
  ['attach-file', '#btn-attach'],
  ['process', '#btn-process-main'],
  ['attach-photo', '#btn-photo'],
  ['attach-video', '#btn-video'],
  ['back-to-mode', 'button.btn-sec.btn-back-hover.back-action'],
  ['copy-text', 'button.text-action'],
  ['share-text', 'button.text-action'],
  ['open-output-folder', '#btn-dl-all'],
  ['open-report-text', '#desktop-report-link'],
  ['new-session', 'button.btn-main.result-new-session'],
  ['gallery-prev', '#lb-prev'],
  ['gallery-next', '#lb-next'],
  ['panic-lock', '#gallery-panic'],
  ['close-gallery', 'button.btn-close-glass'],
  ['share-gallery-file', '#btn-share-file'],
  ['delete-gallery-file', '#btn-delete'],
  ['view-terms', 'button.btn-sec.neon-action'],
  ['accept-terms', 'button.btn-main'],
  ['close-help', '#help-close'],
];

// Every data-lang key with its initial text, in document order (29 elements).
const CAPTIONS = [
  ['ram_select', 'MEMORY GUARD'],
  ['offline_line1', 'Everything works offline.'],
  ['offline_line2', 'Your data stays on your device.'],
  ['authorize', 'START'],
  ['select_mode', 'SELECT MODE'],
  ['lock_mode', 'LOCK MODE'],
  ['lock_brief', 'Lock your files and text offline.'],
  ['unlock_mode', 'UNLOCK MODE'],
  ['unlock_brief', 'Unlock your protected files and text offline using your password.'],
  ['new_session', 'START OVER'],
  ['lock_app', 'LOCK APP'],
  ['help', 'HELP'],
  ['reset_sys', 'EXIT'],
  ['input_area', 'INPUT AREA'],
  ['paste', 'PASTE'],
  ['copy', 'Copy'],
  ['share', 'Share'],
  ['attach_files', 'ATTACH'],
  ['take_photo', 'PHOTO'],
  ['record_video', 'VIDEO'],
  ['back', 'BACK'],
  ['output_title', 'OUTPUT AREA'],
  ['copy', 'Copy'],
  ['share', 'Share'],
  ['no_files_selected', null], // written at start-up, its markup text never shows
  ['new_session', 'START OVER'],
  ['loader_msg', 'EXTRACTING BINARIES...'],
  ['file_share', 'SHARE'],
  ['delete', 'DELETE'],
];

// Initial texts of elements without a caption key.
const TEXTS = {
  '#menu-help': 'HELP',
  '#menu-install': 'INSTALL',
  '#menu-ram': 'RAM',
  '#menu-lock': 'LOCK APP',
  '#menu-terms': 'TERMS',
  '#menu-privacy': 'PRIVACY',
  '#menu-about': 'ABOUT',
  '.app-menu-btn': '☰',
  '.brand-mark': 'Tarvo',
  '.brand-mark > span': 'vo',
  '#btn-process-main': 'SELECT MODE',
  '#mode-brief-title': 'LOCK MODE',
  '#mode-brief-text': 'Lock your files and text offline.',
  '#desktop-report-link': 'REPORT',
  '#footer-date': 'DATE',
  '#footer-time': 'TIME',
  '#ram-indicator': 'UI GUARD: AUTO',
  '#ram-status': 'RAM: --',
  '#lb-counter': '1 / 1',
  '#lb-prev': '‹',
  '#lb-next': '›',
  '#gallery-panic': 'O',
  '.btn-close-glass': '✕ CLOSE CONTENT',
  '#terms-gate-title': 'TERMS OF USE',
  '#terms-accept-label': 'I have read and accept the Terms of Use and Privacy Policy.',
  '[data-action="view-terms"]': 'VIEW TERMS',
  '[data-action="accept-terms"]': 'ACCEPT',
  '#help-title': 'TARVO HELP',
  '#help-close': 'CLOSE',
  '.mode-card.lock .arrow': '›',
  '.mode-card.unlock .arrow': '›',
};

// Containers that script fills; all are empty in the document.
const EMPTY = [
  '#file-ui', '#res-ui', '#desktop-file-panel', '#result-log', '#matrix-bg', '#lb-content-area',
  '#lb-thumb-strip', '#app-alert-text', '#app-alert-actions', '#terms-gate-text', '#terms-gate-note',
  '#help-intro', '#help-sections', '.brand-glow',
];

const LANGS = [
  ['en', 'English', 'EN'], ['rs', 'Ex-Yu', 'YU'], ['de', 'Deutsch', 'DE'], ['fr', 'Francais', 'FR'],
  ['it', 'Italiano', 'IT'], ['es', 'Espanol', 'ES'], ['pt', 'Portugues', 'PT'], ['ru', 'Russkiy', 'RU'],
  ['tr', 'Turkce', 'TR'], ['el', 'Ellinika', 'EL'], ['ar', 'Arabic', 'AR'], ['hi', 'Hindi', 'HI'],
  ['zh', 'Chinese', 'ZH'], ['ja', 'Japanese', 'JA'], ['ko', 'Korean', 'KO'], ['nl', 'Nederlands', 'NL'],
  ['pl', 'Polski', 'PL'],
];

const CLOSED_BODY = 'M18 29h28a5 5 0 0 1 5 5v18a5 5 0 0 1-5 5H18a5 5 0 0 1-5-5V34a5 5 0 0 1 5-5Z';

let h;
let served;
before(async () => {
  h = await startHarness();
  const p = await openFrame(h);
  // The document exactly as served, parsed without running its script.
  served = await p.page.evaluate(async () => {
    const response = await fetch('/index.html');
    const html = await response.text();
    const doc = new DOMParser().parseFromString(html, 'text/html');
    const describe = (el) => {
      if (el.id) return `#${el.id}`;
      return [el.tagName.toLowerCase(), ...el.classList].join('.');
    };
    const shape = (el) => [el.tagName.toLowerCase(), ...el.classList].join('.');
    const attrs = (el) => (el ? Object.fromEntries([...el.attributes].map((a) => [a.name, a.value])) : null);
    return {
      html,
      policy: response.headers.get('content-security-policy'),
      doctype: doc.doctype && doc.doctype.name,
      lang: doc.documentElement.getAttribute('lang'),
      head: [...doc.head.children].map((el) => ({ tag: el.tagName.toLowerCase(), attrs: attrs(el) })),
      title: doc.title,
      styles: doc.querySelectorAll('style').length,
      scripts: [...doc.querySelectorAll('script')].map((s) => ({ src: s.hasAttribute('src'), last: s === doc.body.lastElementChild })),
      bodyChildren: [...doc.body.children].map(shape),
      ids: [...doc.querySelectorAll('[id]')].map((el) => [el.id, shape(el)]),
      actions: [...doc.querySelectorAll('[data-action]')].map((el) => [el.getAttribute('data-action'), describe(el)]),
      captions: [...doc.querySelectorAll('[data-lang]')].map((el) => [
        el.getAttribute('data-lang'),
        el.textContent,
        el.children.length,
      ]),
      placeholders: [...doc.querySelectorAll('[data-placeholder]')].map((el) => [
        el.id,
        el.getAttribute('data-placeholder'),
        el.getAttribute('placeholder'),
      ]),
      styled: doc.querySelectorAll('[style]').length,
    };
  });
  await p.close();
});
after(() => h.stop());

// A reading of the served document inside the page, by selector.
async function readServed(fn, arg) {
  const p = await openFrame(h);
  try {
    return await p.page.evaluate(
      async ([source, a]) => {
        const html = await (await fetch('/index.html')).text();
        const doc = new DOMParser().parseFromString(html, 'text/html');
        return new Function('doc', 'arg', `return (${source})(doc, arg);`)(doc, a);
      },
      [fn.toString(), arg],
    );
  } finally {
    await p.close();
  }
}

describe('the served document', () => {
  test('head, one style element with the nonce, one inline script at the end of the body', () => {
    assert.equal(served.doctype, 'html');
    assert.equal(served.lang, 'en');
    const head = served.head;
    assert.deepEqual(head.map((e) => e.tag), ['meta', 'meta', 'title', 'link', 'link', 'link', 'style']);
    assert.deepEqual(head[0].attrs, { charset: 'UTF-8' });
    assert.deepEqual(head[1].attrs, {
      name: 'viewport',
      content: 'width=device-width, initial-scale=1.0, viewport-fit=cover',
    });
    assert.ok(served.title.length > 0);
    assert.deepEqual(head[3].attrs, { rel: 'icon', href: 'assets/brand/favicon.ico', sizes: 'any' });
    assert.deepEqual(head[4].attrs, { rel: 'icon', type: 'image/png', sizes: '32x32', href: 'assets/brand/favicon-32.png' });
    assert.deepEqual(head[5].attrs, { rel: 'apple-touch-icon', href: 'assets/brand/apple-touch-icon.png' });
    assert.equal(served.styles, 1);
    // The assembled file carries the shell's placeholder; the served one a nonce the policy names.
    const onDisk = readFileSync(join(h.rootDir, 'index.html'), 'utf8');
    assert.match(onDisk, /<style nonce="__TARVO_STYLE_NONCE__">/);
    const nonce = head[6].attrs.nonce;
    assert.ok(nonce && nonce !== '__TARVO_STYLE_NONCE__');
    assert.ok(served.policy.includes(`'nonce-${nonce}'`));
    assert.deepEqual(served.scripts, [{ src: false, last: true }]);
    assert.deepEqual(served.bodyChildren, ['div.app-container', 'script']);
    // Style attributes would be refused under the policy; the markup has none.
    assert.equal(served.styled, 0);
  });

  test('every id of the table, each unique, on the element it names, and no other', () => {
    const seen = served.ids.map(([id]) => id);
    assert.equal(new Set(seen).size, seen.length, 'ids are unique');
    assert.deepEqual(Object.fromEntries(served.ids), IDS);
  });

  test('every data-action in document order on its element', () => {
    assert.deepEqual(served.actions, ACTIONS);
  });

  test('every caption key with its initial text, each on an element that holds only that text', () => {
    assert.equal(served.captions.length, 29);
    served.captions.forEach(([key, text, children], i) => {
      const [wantKey, wantText] = CAPTIONS[i];
      assert.equal(key, wantKey, `caption ${i}`);
      if (wantText !== null) assert.equal(text, wantText, key);
      assert.equal(children, 0, `${key} holds no element`);
    });
    assert.deepEqual(served.placeholders, [
      ['p', 'ph_pass', 'PASSWORD'],
      ['msg', 'ph_msg', 'ENTER MESSAGE...'],
    ]);
  });

  test('initial texts, options, containers and attributes', async () => {
    const got = await readServed(
      (doc, { texts, empty }) => {
        const text = (sel) => (doc.querySelector(sel) ? doc.querySelector(sel).textContent.trim() : null);
        const options = (sel) => [...doc.querySelectorAll(`${sel} option`)].map((o) => [o.value, o.textContent]);
        const el = (sel) => doc.querySelector(sel);
        return {
          texts: Object.fromEntries(texts.map((sel) => [sel, text(sel)])),
          nonEmpty: empty.filter((sel) => el(sel).childNodes.length > 0),
          header: options('.lang-select'),
          start: options('.start-lang-select'),
          startLabel: el('.start-lang-select').getAttribute('aria-label'),
          ram: [...doc.querySelectorAll('#ram-modal .ram-option')].map((o) => [o.dataset.ramMb, o.textContent]),
          ramTitle: [el('#ram-modal').firstElementChild.getAttribute('data-lang'), el('#ram-modal').firstElementChild.textContent],
          menuOrder: [...doc.querySelectorAll('#app-menu > button')].map((b) => b.id),
          logo: [el('.logo').getAttribute('type'), el('.logo').getAttribute('aria-label'), el('.logo img').getAttribute('src'), el('.logo img').getAttribute('alt')],
          panic: [el('#gallery-panic').getAttribute('type'), el('#gallery-panic').getAttribute('aria-label')],
          folder: [el('#btn-dl-all').getAttribute('aria-label'), el('#btn-dl-all').getAttribute('title'), el('#btn-dl-all').innerHTML],
          inputs: ['#file-in', '#photo-in', '#video-in'].map((s) => [
            el(s).type, el(s).multiple, el(s).getAttribute('accept'), el(s).getAttribute('capture'), el(s).hidden,
          ]),
          password: [el('#p').type],
          msg: ['rows', 'autocomplete', 'autocapitalize', 'autocorrect', 'spellcheck'].map((a) => el('#msg').getAttribute(a)),
          out: [el('#out').hasAttribute('readonly'), ...['rows', 'autocomplete', 'autocapitalize', 'autocorrect', 'spellcheck'].map((a) => el('#out').getAttribute(a))],
          live: ['#desktop-file-panel', '#result-log'].map((s) => el(s).getAttribute('aria-live')),
          steps: [...doc.querySelectorAll('.main-scroll-area > .step-page')].map((s) => s.id),
          dots: [...doc.querySelectorAll('.nav-dots .dot')].map((d) => d.className),
          overlaysInRoot: ['#loader', '#lightbox', '#app-alert', '#terms-gate', '#help-modal', '.header', '.main-scroll-area', '.nav-dots']
            .every((s) => el(s).parentElement === el('.app-container')),
          rain: [...doc.querySelectorAll('.digital-rain > .rain-col')].map((c) => c.textContent),
          rainBreaks: [...doc.querySelectorAll('.digital-rain > .rain-col')].map((c) => c.querySelectorAll('br').length),
          tagline: [doc.querySelector('.header-title').getAttribute('aria-label'), text('.header-title-line')],
          initials: [...doc.querySelectorAll('.header-title-line > b')].map((b) => b.textContent).join(''),
          mark: [...doc.querySelectorAll('.header-domain-lock > b')].map((b) => b.textContent).join(''),
          markEnding: doc.querySelectorAll('.header-domain-lock > em').length,
          markHidden: el('.header-domain-lock').getAttribute('aria-hidden'),
          sideIcons: [...doc.querySelectorAll('.desktop-side-btn > .desktop-side-icon')].map((s) => s.textContent),
          captureIcons: [...doc.querySelectorAll('.capture-btn .capture-icon')].map((s) => s.getAttribute('aria-hidden')),
        };
      },
      { texts: Object.keys(TEXTS), empty: EMPTY },
    );
    assert.deepEqual(got.texts, TEXTS);
    assert.deepEqual(got.nonEmpty, []);
    assert.deepEqual(got.header, LANGS.map(([code, label]) => [code, label]));
    assert.deepEqual(got.start, LANGS.map(([code, , label]) => [code, label]));
    assert.equal(got.startLabel, 'Language');
    assert.deepEqual(got.ram, [['-1', 'AUTO'], ['1024', '1 GB'], ['2048', '2 GB'], ['4096', '4 GB']]);
    assert.deepEqual(got.ramTitle, ['ram_select', 'MEMORY GUARD']);
    assert.deepEqual(got.menuOrder, ['menu-help', 'menu-install', 'menu-ram', 'menu-lock', 'menu-terms', 'menu-privacy', 'menu-about']);
    assert.deepEqual(got.logo, ['button', 'Panic clear', 'assets/brand/apple-touch-icon.png', 'Tarvo']);
    assert.deepEqual(got.panic, ['button', 'Panic clear']);
    assert.deepEqual(got.folder, ['Open folder', 'Open folder', '<span class="folder-icon" aria-hidden="true"></span>']);
    assert.deepEqual(got.inputs, [
      ['file', true, null, null, true],
      ['file', false, 'image/*', 'environment', true],
      ['file', false, 'video/*', 'environment', true],
    ]);
    assert.deepEqual(got.password, ['password']);
    assert.deepEqual(got.msg, ['4', 'off', 'off', 'off', 'false']);
    assert.deepEqual(got.out, [true, '4', 'off', 'off', 'off', 'false']);
    assert.deepEqual(got.live, ['polite', 'polite']);
    assert.deepEqual(got.steps, ['step-1', 'step-2', 'step-3', 'step-4']);
    assert.deepEqual(got.dots, ['dot active', 'dot', 'dot', 'dot']);
    assert.equal(got.overlaysInRoot, true);
    // Eight columns of 18 binary digits, no two alike.
    assert.equal(got.rain.length, 8);
    for (const col of got.rain) assert.match(col, /^[01]{18}$/);
    assert.deepEqual(got.rainBreaks, Array(8).fill(17));
    assert.equal(new Set(got.rain).size, 8);
    assert.equal(got.tagline[0], got.tagline[1].trim());
    assert.equal(got.initials, got.mark);
    assert.equal(got.markEnding, 1);
    assert.equal(got.markHidden, 'true');
    assert.deepEqual(got.sideIcons, ['↻', '▣', '?']);
    assert.deepEqual(got.captureIcons, ['true', 'true', 'true']);
  });

  test('icon drawings: padlocks, exit arrow and paper clip', async () => {
    const icons = await readServed((doc) => {
      const paths = (sel) => [...doc.querySelectorAll(`${sel} path`)].map((p) => p.getAttribute('d'));
      const svg = (sel) => {
        const el = doc.querySelector(sel);
        return [el.getAttribute('viewBox'), el.getAttribute('aria-hidden')];
      };
      const body = doc.querySelector('.mode-card.lock path');
      const shackle = doc.querySelector('.mode-card.lock path:nth-of-type(2)');
      const hole = doc.querySelector('.mode-card.lock circle');
      const slot = doc.querySelector('.mode-card.lock path:nth-of-type(3)');
      const exit = doc.querySelector('.exit-svg');
      return {
        lock: paths('.mode-card.lock .mode-svg'),
        unlock: paths('.mode-card.unlock .mode-svg'),
        lockSvg: svg('.mode-card.lock .mode-svg'),
        unlockSvg: svg('.mode-card.unlock .mode-svg'),
        body: [body.getAttribute('fill'), body.getAttribute('opacity')],
        shackle: [shackle.getAttribute('fill'), shackle.getAttribute('stroke-width'), shackle.getAttribute('stroke-linecap')],
        hole: [hole.getAttribute('cx'), hole.getAttribute('cy'), hole.getAttribute('r'), hole.getAttribute('fill')],
        slot: [slot.getAttribute('stroke'), slot.getAttribute('stroke-width'), slot.getAttribute('stroke-linecap')],
        exit: paths('.exit-svg'),
        exitSvg: [...svg('.exit-svg'), exit.getAttribute('fill'), exit.getAttribute('stroke-width'), exit.getAttribute('stroke-linecap')],
        exitJoins: [...exit.querySelectorAll('path')].map((p) => p.getAttribute('stroke-linejoin')),
        clip: paths('.attach-modern-icon svg'),
        clipBox: doc.querySelector('.attach-modern-icon svg').getAttribute('viewBox'),
      };
    });
    assert.deepEqual(icons.lock, [CLOSED_BODY, 'M22 29V20c0-8 5-14 10-14s10 6 10 14v9', 'M32 45v7']);
    assert.deepEqual(icons.unlock, [CLOSED_BODY, 'M22 29V20c0-8 5-14 10-14 7 0 11 7 9 15', 'M32 45v7']);
    assert.deepEqual(icons.lockSvg, ['0 0 64 64', 'true']);
    assert.deepEqual(icons.unlockSvg, ['0 0 64 64', 'true']);
    assert.deepEqual(icons.body, ['currentColor', '.88']);
    assert.deepEqual(icons.shackle, ['none', '8', 'round']);
    assert.deepEqual(icons.hole, ['32', '42', '5', '#07110f']);
    assert.deepEqual(icons.slot, ['#07110f', '5', 'round']);
    assert.deepEqual(icons.exit, ['M28 14H15a5 5 0 0 0-5 5v26a5 5 0 0 0 5 5h13', 'M32 32h20', 'M43 21l11 11-11 11']);
    assert.deepEqual(icons.exitSvg, ['0 0 64 64', 'true', 'none', '6', 'round']);
    assert.deepEqual(icons.exitJoins, ['round', null, 'round']);
    assert.deepEqual(icons.clip, ['M7.5 12.8l6.7-6.7a3.6 3.6 0 0 1 5.1 5.1l-8.4 8.4a5.2 5.2 0 0 1-7.4-7.4l8.8-8.8', 'M8.8 15.2l7.8-7.8']);
    assert.equal(icons.clipBox, '0 0 24 24');
  });

  test('the page icons are served as images', async () => {
    for (const [path, type] of [
      ['/assets/brand/favicon.ico', 'image/x-icon'],
      ['/assets/brand/favicon-32.png', 'image/png'],
      ['/assets/brand/apple-touch-icon.png', 'image/png'],
    ]) {
      const response = await fetch(h.url(path));
      assert.equal(response.status, 200, path);
      assert.equal(response.headers.get('content-type'), type);
      const bytes = Buffer.from(await response.arrayBuffer());
      const magic = type === 'image/png' ? '89504e47' : '00000100';
      assert.equal(bytes.subarray(0, 4).toString('hex'), magic, path);
    }
  });
});

describe('after start-up', () => {
  test('the language control follows the header select, the notice has its text, overlays are hidden', async () => {
    const p = await h.openPage();
    const got = await p.page.evaluate(() => {
      const hidden = (sel) => getComputedStyle(document.querySelector(sel)).display === 'none';
      return {
        shellAfterSelect: document.querySelector('.lang-select').nextElementSibling.id,
        empty: document.getElementById('desktop-file-empty').textContent,
        hidden: ['#app-menu', '#ram-modal', '#loader', '#lightbox', '#app-alert', '#help-modal'].filter((s) => !hidden(s)),
        gate: document.getElementById('terms-gate').classList.contains('show'),
        container: document.querySelector('.app-container').className,
        step1: document.getElementById('step-1').classList.contains('active'),
      };
    });
    assert.deepEqual(got, {
      shellAfterSelect: 'desktop-lang-shell',
      empty: 'No files selected',
      hidden: [],
      gate: true,
      container: 'app-container',
      step1: true,
    });
    assert.deepEqual(await p.cspViolations(), []);
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test('nothing is fetched but the page and its own images: no fonts, nothing from elsewhere', async () => {
    const p = await openFrame(h, { viewport: { width: 1440, height: 900 } });
    // Requests of the load itself are over; walk every step so that each layout is drawn.
    const requests = [];
    p.page.on('request', (r) => requests.push(new URL(r.url())));
    await p.reload({ waitUntil: 'load' });
    await p.page.fill('#p', 'pw');
    await p.page.click('#btn-start');
    await p.page.setViewportSize({ width: 800, height: 900 });
    await p.page.waitForTimeout(300);
    const foreign = requests.filter((u) => u.origin !== new URL(h.baseUrl).origin);
    assert.deepEqual(foreign.map(String), []);
    const allowed = ['/index.html', '/assets/brand/apple-touch-icon.png', '/assets/brand/favicon.ico', '/assets/brand/favicon-32.png'];
    const paths = [...new Set(requests.map((u) => u.pathname))];
    assert.ok(paths.includes('/index.html'));
    assert.deepEqual(paths.filter((path) => !allowed.includes(path)), []);
    assert.deepEqual(await p.cspViolations(), []);
    assert.deepEqual(p.errors, []);
    await p.close();
  });
});

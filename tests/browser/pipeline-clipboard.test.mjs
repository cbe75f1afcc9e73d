// Copy, Paste and Share of the text result, the report share and the result log, with the
// fall-backs for a refused clipboard and a web view without a share facility.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startHarness } from './harness.mjs';

let h;
before(async () => {
  h = await startHarness();
});
after(() => h.stop());

const ACCEPTED = JSON.stringify({
  version: 'TARVO_TERMS_2026_07_03_V2',
  accepted: true,
  language: 'en',
  acceptedAt: '2026-07-03T10:00:00.000Z',
});

// The message box takes the focus only where it is shown: on the dashboard with a mode chosen.
async function openWithMessageBox(init) {
  const p = await h.openPage({ storage: { tarvo_terms_acceptance: ACCEPTED }, init });
  await p.page.fill('#p', 'pw');
  await p.page.$eval('#btn-start', (el) => el.click());
  await p.page.$eval('.mode-card[data-action="mode-encrypt"]', (el) => el.click());
  await p.page.waitForFunction(() => session.mode === 'encrypt');
  return p;
}

// Stand-ins for the web view's clipboard and share interfaces, recording what they were given.
const clipboardStub = ({ write = 'ok', read = 'text' } = {}) => `
  window.__clip = { written: [], copies: [], text: ${JSON.stringify(typeof read === 'string' ? read : '')} };
  Object.defineProperty(Navigator.prototype, 'clipboard', { configurable: true, get: () => ({
    writeText: async (t) => {
      ${write === 'refuse' ? "throw new DOMException('Write permission denied.', 'NotAllowedError');" : ''}
      window.__clip.written.push(t);
    },
    ${read === 'none' ? '' : `readText: async () => {
      ${read === 'refuse' ? "throw new DOMException('Read permission denied.', 'NotAllowedError');" : ''}
      return window.__clip.text;
    },`}
  }) });
  const nativeExec = Document.prototype.execCommand;
  Document.prototype.execCommand = function (command, ...rest) {
    const out = document.getElementById('out');
    window.__clip.copies.push({ command, start: out.selectionStart, end: out.selectionEnd });
    return nativeExec.call(this, command, ...rest);
  };
`;

const shareStub = (mode) => `
  window.__shared = [];
  ${mode === 'none' ? 'delete Navigator.prototype.share; delete Navigator.prototype.canShare;' : `
  navigator.share = async (data) => {
    ${mode === 'cancel' ? "throw new DOMException('Share canceled', 'AbortError');" : ''}
    window.__shared.push({ text: data.text, title: data.title, files: (data.files || []).map((f) => f.name + ' ' + f.type) });
  };
  navigator.canShare = () => true;`}
`;

async function alertText(p) {
  await p.page.waitForFunction(() => document.getElementById('app-alert').style.display === 'flex');
  return p.page.textContent('#app-alert-text');
}
const alertShown = (p) => p.page.evaluate(() => document.getElementById('app-alert').style.display === 'flex');

describe('copy', () => {
  test('writes the whole output text; a refused write falls back to the copy command', async () => {
    const cases = [
      { title: 'clipboard accepts', write: 'ok', out: 'TARVO-TEXT-V1:abc', written: ['TARVO-TEXT-V1:abc'], copies: [] },
      { title: 'empty output', write: 'ok', out: '', written: [''], copies: [] },
      {
        title: 'clipboard refuses',
        write: 'refuse',
        out: 'line one\nline two',
        written: [],
        copies: [{ command: 'copy', start: 0, end: 17 }],
      },
    ];
    for (const c of cases) {
      const p = await h.openPage({ init: clipboardStub({ write: c.write }) });
      const seen = await p.page.evaluate(async (text) => {
        document.getElementById('out').value = text;
        await copyText();
        return { written: window.__clip.written, copies: window.__clip.copies };
      }, c.out);
      assert.deepEqual(seen, { written: c.written, copies: c.copies }, c.title);
      assert.equal(await alertShown(p), false, c.title);
      await p.close();
    }
  });
});

describe('paste', () => {
  test('replaces the selection and leaves the caret after the pasted text', async () => {
    const cases = [
      { title: 'a selection', read: 'XY', value: 'abcdef', sel: [2, 4], want: 'abXYef', caret: 4 },
      { title: 'a caret', read: 'XY', value: 'abc', sel: [3, 3], want: 'abcXY', caret: 5 },
      { title: 'empty clipboard', read: '', value: 'abc', sel: [1, 2], want: 'abc', caret: null },
      { title: 'no clipboard reading', read: 'none', value: 'abc', sel: [1, 2], want: 'abc', caret: null },
    ];
    for (const c of cases) {
      const p = await openWithMessageBox(clipboardStub({ read: c.read }));
      const seen = await p.page.evaluate(async ([value, [a, b]]) => {
        const msg = document.getElementById('msg');
        msg.value = value;
        msg.setSelectionRange(a, b);
        document.getElementById('p').focus();
        await pasteText();
        return {
          value: msg.value,
          caret: document.activeElement === msg ? [msg.selectionStart, msg.selectionEnd] : null,
        };
      }, [c.value, c.sel]);
      assert.deepEqual(seen, { value: c.want, caret: c.caret === null ? null : [c.caret, c.caret] }, c.title);
      assert.equal(await alertShown(p), false, c.title);
      await p.close();
    }
  });

  test('a refused read shows the error', async () => {
    const p = await h.openPage({ init: clipboardStub({ read: 'refuse' }) });
    await p.page.evaluate(() => pasteText());
    assert.equal(await alertText(p), 'Error: Read permission denied.');
    await p.close();
  });

  test('through the real clipboard of the browser', async () => {
    const p = await h.openPage();
    await p.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: h.baseUrl });
    const pasted = await p.page.evaluate(async () => {
      document.getElementById('out').value = 'über 💡';
      await copyText();
      document.getElementById('msg').value = '';
      await pasteText();
      return document.getElementById('msg').value;
    });
    assert.equal(pasted, 'über 💡');
    await p.close();
  });
});

describe('share', () => {
  const results = [{ name: 'enc_a_v3.txt', type: 'text/plain', size: 1, nativeSaved: true, nativeOutputToken: 'desktop_output_1', thumbnail: '' }];
  const cases = [
    { title: 'text, share facility', share: 'ok', out: 'sealed', results: [], shared: [{ text: 'sealed', title: undefined, files: [] }], alert: null, log: '' },
    { title: 'text, sheet dismissed', share: 'cancel', out: 'sealed', results: [], shared: [], alert: 'Sharing failed or was cancelled.', log: '' },
    { title: 'text, no share facility', share: 'none', out: 'sealed', results: [], shared: [], alert: 'Sharing failed or was cancelled.', log: '' },
    { title: 'no text, a saved output', share: 'ok', out: '', results, shared: [], alert: 'Sharing failed or was cancelled.', log: '' },
    {
      title: 'neither: the report as a file',
      share: 'ok',
      out: '',
      results: [],
      shared: [{ text: undefined, title: 'TARVO_VEXO_REPORT.txt', files: ['TARVO_VEXO_REPORT.txt text/plain'] }],
      alert: null,
      log: 'Report shared.',
    },
    { title: 'neither, no share facility', share: 'none', out: '', results: [], shared: [], alert: 'Error: ANDROID_SHARE_UNAVAILABLE', log: '' },
  ];
  for (const c of cases) {
    test(c.title, async () => {
      const p = await h.openPage({ init: shareStub(c.share) });
      const seen = await p.page.evaluate(async ([out, list]) => {
        document.getElementById('out').value = out;
        session.results = list;
        await shareText();
        return { shared: window.__shared, log: document.getElementById('result-log').textContent };
      }, [c.out, c.results]);
      assert.deepEqual(seen, { shared: c.shared, log: c.log });
      if (c.alert) assert.equal(await alertText(p), c.alert);
      else assert.equal(await alertShown(p), false);
      await p.close();
    });
  }
});

describe('result log', () => {
  test('keeps ten entries, shows the last six, in the language they were written in', async () => {
    const p = await h.openPage();
    const seen = await p.page.evaluate(() => {
      for (let i = 1; i <= 10; i += 1) pushResultLog('saved_one', { file: `f${i}.txt` });
      const select = document.querySelector('.lang-select');
      select.value = 'de';
      select.dispatchEvent(new Event('change', { bubbles: true }));
      const returned = pushResultLog('report_shared');
      return { log: session.activityLog.slice(), shown: document.getElementById('result-log').textContent, returned };
    });
    assert.equal(seen.log.length, 10);
    assert.equal(seen.log[0], 'Saved: f2.txt.');
    assert.equal(seen.log[8], 'Saved: f10.txt.');
    assert.equal(seen.log[9], seen.returned);
    assert.notEqual(seen.returned, 'Report shared.', 'written in the language of the moment');
    assert.equal(seen.shown, [...seen.log.slice(4)].join('\n'));
    await p.close();
  });
});

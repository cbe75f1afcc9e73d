// Every character the page can show in each of its languages has a face among the installed
// fonts. The page ships no font file and names a few families; a character they lack is drawn
// by whatever face fontconfig falls back to, and fontconfig's fallback reaches every installed
// font. So coverage by any installed font, as fontconfig reports it, is what keeps a caption
// from turning into empty boxes, in the desktop web view and in Chromium alike.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { enterDashboard, openFrame } from './frame-support.mjs';
import { startHarness } from './harness.mjs';

const LANGS = ['en', 'rs', 'de', 'fr', 'it', 'es', 'pt', 'ru', 'tr', 'el', 'ar', 'hi', 'zh', 'ja', 'ko', 'nl', 'pl'];
// Drawn without a glyph of their own, or not drawn at all.
const NOT_DRAWN = /[\p{Cc}\p{Cf}\p{Z}]/u;
const SHOWN_IN_FAILURE = 12;

// fontconfig writes a charset as hexadecimal code points and ranges: "20-7e a0 a2-17f".
function parseCharset(text) {
  return text
    .split(/\s+/)
    .filter(Boolean)
    .map((item) => {
      const m = /^([0-9a-f]+)(?:-([0-9a-f]+))?$/i.exec(item);
      if (!m) throw new Error(`not a charset item: ${item}`);
      return [parseInt(m[1], 16), parseInt(m[2] ?? m[1], 16)];
    });
}

// One covers(codePoint) over the charsets of many fonts.
function coverageOf(charsets) {
  const ranges = charsets.flatMap(parseCharset).sort((a, b) => a[0] - b[0]);
  const merged = [];
  for (const [lo, hi] of ranges) {
    const last = merged[merged.length - 1];
    if (last && lo <= last[1] + 1) last[1] = Math.max(last[1], hi);
    else merged.push([lo, hi]);
  }
  return (cp) => {
    let [a, b] = [0, merged.length - 1];
    while (a <= b) {
      const mid = (a + b) >> 1;
      if (cp < merged[mid][0]) b = mid - 1;
      else if (cp > merged[mid][1]) a = mid + 1;
      else return true;
    }
    return false;
  };
}

function installedCoverage() {
  const out = execFileSync('fc-list', ['--format', '%{charset}\n'], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  return coverageOf(out.split('\n'));
}

const codePoint = (ch) => `U+${ch.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`;

// The characters of `text` that need a glyph and that no font covers, once each, in text order.
function uncovered(text, covers) {
  return [...new Set(text)].filter((ch) => !NOT_DRAWN.test(ch) && !covers(ch.codePointAt(0)));
}

describe('coverage from fontconfig charsets', () => {
  const covers = coverageOf(['20-7e a0', '', '4e00-4e2d 4e2e-9fff', '1f600']);
  const cases = [
    ['the first of a range', 'A', []],
    ['a single code point', '\u00a0x', []],
    ['ranges of two fonts that touch', '中丮', []],
    ['outside the astral single', '😀😁', ['😁']],
    ['between two ranges, once each', '\u00a1\u00a2\u00a1', ['\u00a1', '\u00a2']],
    ['controls, format characters and spaces need no glyph', '\u0007\u007f\u200d\u2003\u0627', ['\u0627']],
  ];
  for (const [label, text, missing] of cases) {
    test(label, () => assert.deepEqual(uncovered(text, covers), missing));
  }
  test('a charset fontconfig never writes is refused', () => {
    assert.throws(() => coverageOf(['20-7e zz']), /not a charset item: zz/);
  });
});

let h;
before(async () => {
  h = await startHarness();
});
after(() => h.stop());

// Everything the page can show in the current language: the whole document as the language
// change leaves it (hidden parts too: they show later without another change), the texts that
// script puts up on demand, and the documents and terms gate as the viewer draws them.
function pageTexts() {
  const lang = currentLang();
  const out = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  while (walker.nextNode()) {
    const parent = walker.currentNode.parentElement;
    if (parent && !parent.closest('script, style')) out.push(walker.currentNode.data);
  }
  for (const el of document.querySelectorAll('*')) {
    for (const attr of ['placeholder', 'title']) if (el.hasAttribute(attr)) out.push(el.getAttribute(attr));
    for (const pseudo of ['::before', '::after']) {
      const content = getComputedStyle(el, pseudo).content;
      for (const m of content.matchAll(/"((?:[^"\\]|\\.)*)"/g)) out.push(m[1]);
    }
  }
  const dropPlaceholders = (text) => text.replace(/\{[^{}]*\}/g, '');
  out.push(...Object.values(messages[lang]).map(dropPlaceholders));
  out.push(...Object.values(window.i18n[lang]).map(dropPlaceholders));
  out.push(...window.menuCopy[lang], window.aboutCopy[lang].title);
  for (const table of [helpDocs, installDocs, aboutDocs, termsDocs, privacyDocs]) {
    const doc = table[lang];
    out.push(...[doc.title, doc.intro, ...doc.sections.flat()].map((text) => localizeGuideText(text, lang)));
  }
  out.push(...Object.values(termsGateText()));
  return out.join('\n');
}

test('every character the page shows in each language has an installed face', async (t) => {
  const covers = installedCoverage();
  const p = await openFrame(h);
  await enterDashboard(p);
  for (const code of LANGS) {
    await t.test(code, async () => {
      // Through the header language menu, as a person changes it.
      await p.page.evaluate((c) => {
        document.querySelector('.desktop-lang-current').click();
        document.querySelector(`.desktop-lang-option[data-lang="${c}"]`).click();
      }, code);
      const text = await p.page.evaluate(`(${pageTexts.toString()})()`);
      // Not a blind look: the captions of the chosen language are among what was read.
      const captions = await p.page.evaluate((c) => [window.i18n[c].lock_app, window.menuCopy[c][0]], code);
      for (const caption of captions) assert.ok(text.includes(caption), `${code}: "${caption}" is read`);
      const missing = uncovered(text, covers);
      assert.ok(
        missing.length === 0,
        `${code}: ${missing.length} character(s) without an installed font, e.g. ` +
          missing.slice(0, SHOWN_IN_FAILURE).map((ch) => `${ch} ${codePoint(ch)}`).join(', '),
      );
    });
  }
  assert.deepEqual(p.errors, []);
  await p.close();
});

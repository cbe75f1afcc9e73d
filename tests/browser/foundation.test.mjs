// The page foundation in Chromium: the crypto module as the page loads it, the memoised module
// load, and the header language menu.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { buildFixtures, expectedOutcomes, nodeOpen, runCryptoScenarios } from '../web/crypto-scenarios.mjs';
import { startHarness } from './harness.mjs';

// The messages Chromium gives for its own errors in the crypto scenarios.
const CHROMIUM_ENGINE = {
  rangeMessage: 'Offset is outside the bounds of the DataView',
  badBase64Message: "Failed to execute 'atob' on 'Window': The string to be decoded is not correctly encoded.",
  zeroCountMessage: 'PBKDF2 requires iterations > 0',
};
const MODULE_PATH = '/src/core/tarvo-crypto-core.mjs';

let h;
before(async () => {
  h = await startHarness();
});
after(() => h.stop());

test('crypto module in Chromium, loaded once through getCryptoCore', async (t) => {
  const p = await h.openPage();
  const requests = [];
  p.page.on('request', (r) => {
    if (new URL(r.url()).pathname === MODULE_PATH) requests.push(r.url());
  });
  const memo = await p.page.evaluate(async () => {
    const first = getCryptoCore();
    const second = getCryptoCore(); // while the first import is still loading
    await first;
    return first === second && getCryptoCore() === first;
  });
  const fx = buildFixtures();
  const results = await p.page.evaluate(
    `(async () => (${runCryptoScenarios.toString()})(await getCryptoCore(), ${JSON.stringify(fx)}))()`,
  );
  await t.test('every caller shares one import with the version as cache key', () => {
    assert.equal(memo, true);
    assert.deepEqual(requests, [h.url(`${MODULE_PATH}?v=1.0.0`)]);
  });
  for (const [name, expected] of Object.entries(expectedOutcomes(fx, CHROMIUM_ENGINE))) {
    await t.test(name, () => assert.deepEqual(results[name], expected));
  }
  await t.test('texts sealed in Chromium open with Node crypto', () => {
    for (const { password, message, text } of results.sealedByPage) {
      assert.deepEqual(nodeOpen(password, text), {
        message,
        iterations: 300000,
        packetLength: 56 + Buffer.byteLength(message, 'utf8'),
      });
    }
  });
  assert.deepEqual(await p.cspViolations(), []);
  await p.close();
});

test('getCryptoCore keeps a failed load: the same rejection, no second fetch', async () => {
  const p = await h.openPage();
  let fetches = 0;
  await p.page.route(`**${MODULE_PATH}*`, (route) => {
    fetches += 1;
    return route.abort();
  });
  const seen = await p.page.evaluate(async () => {
    const first = getCryptoCore();
    const firstError = await first.then(() => null, (e) => e);
    const second = getCryptoCore();
    const secondError = await second.then(() => null, (e) => e);
    return { same: first === second, rejected: !!firstError, sameError: firstError === secondError };
  });
  assert.deepEqual(seen, { same: true, rejected: true, sameError: true });
  assert.equal(fetches, 1);
  await p.close();
});

describe('header language menu', () => {
  // Replaces the page's language change with a recorder that notes what the controls show
  // at the moment the page would rewrite its captions.
  const recordLanguageChanges = (p) =>
    p.page.evaluate(() => {
      window.languageChanges = [];
      window.changeLanguage = (code) => {
        const shell = document.getElementById('desktop-lang-shell');
        window.languageChanges.push({
          code,
          header: document.querySelector('.lang-select').value,
          menu: shell.querySelector('.desktop-lang-current').textContent,
        });
      };
    });
  const menuState = (p) =>
    p.page.evaluate(() => {
      const shell = document.getElementById('desktop-lang-shell');
      const current = shell.querySelector('.desktop-lang-current');
      return {
        open: shell.classList.contains('open'),
        header: document.querySelector('.lang-select').value,
        start: document.querySelector('.start-lang-select').value,
        current: [...current.children].map((c) => `${c.className}|${c.textContent}`),
        active: [...shell.querySelectorAll('.desktop-lang-option.active')].map((o) => o.dataset.lang),
      };
    });
  const click = (p, selector) => p.page.evaluate((s) => document.querySelector(s).click(), selector);

  test('is built once after the header select; opens, closes and applies a choice', async () => {
    const p = await h.openPage();
    const built = await p.page.evaluate(() => {
      ensureDesktopLanguageShell();
      ensureDesktopLanguageShell();
      const shell = document.getElementById('desktop-lang-shell');
      return {
        count: document.querySelectorAll('#desktop-lang-shell, .desktop-lang-shell').length,
        afterSelect: document.querySelector('.lang-select').nextElementSibling === shell,
        tag: shell.tagName,
        className: shell.className,
        children: [...shell.children].map((c) => `${c.tagName}.${c.className}|${c.children.length ? '' : c.textContent}`),
        options: [...shell.querySelectorAll('.desktop-lang-menu > button')].map((b) =>
          [b.type, [...b.classList].filter((c) => c !== 'active').join('.'), b.dataset.lang, ...[...b.children].map((c) => `${c.tagName}.${c.className}|${c.textContent}`)].join(' '),
        ),
      };
    });
    assert.equal(built.count, 1);
    assert.equal(built.afterSelect, true);
    assert.deepEqual([built.tag, built.className], ['DIV', 'desktop-lang-shell']);
    assert.deepEqual(built.children, ['DIV.desktop-lang-current|', 'SPAN.desktop-lang-arrow|⌄', 'DIV.desktop-lang-menu|']);
    assert.deepEqual(built.options.slice(0, 3), [
      'button desktop-lang-option en SPAN.desktop-lang-flag flag-en| SPAN.|English',
      'button desktop-lang-option rs SPAN.desktop-lang-flag flag-rs| SPAN.|Ex-Yu',
      'button desktop-lang-option de SPAN.desktop-lang-flag flag-de| SPAN.|Deutsch',
    ]);
    assert.deepEqual(
      built.options.map((o) => o.split(' ')[2]),
      ['en', 'rs', 'de', 'fr', 'it', 'es', 'pt', 'ru', 'tr', 'el', 'ar', 'hi', 'zh', 'ja', 'ko', 'nl', 'pl'],
    );
    assert.deepEqual(await menuState(p), {
      open: false,
      header: 'en',
      start: 'en',
      current: ['desktop-lang-flag flag-en|', '|English'],
      active: ['en'],
    });

    // opening, closing and choosing
    await recordLanguageChanges(p);
    await p.page.evaluate(() => {
      window.documentClicks = 0;
      document.addEventListener('click', () => {
        window.documentClicks += 1;
      });
    });

    await click(p, '.desktop-lang-current');
    assert.equal((await menuState(p)).open, true);
    await click(p, '.desktop-lang-arrow');
    assert.equal((await menuState(p)).open, false);
    await click(p, '.desktop-lang-current');
    await click(p, '.app-container');
    assert.equal((await menuState(p)).open, false, 'a click outside closes the menu');

    await click(p, '.desktop-lang-current');
    const clicksBefore = await p.page.evaluate(() => window.documentClicks);
    await click(p, '.desktop-lang-option[data-lang="el"]');
    assert.equal(await p.page.evaluate(() => window.documentClicks), clicksBefore, 'the option click travels no further');
    assert.deepEqual(await p.page.evaluate(() => window.languageChanges), [{ code: 'el', header: 'el', menu: 'English' }]);
    assert.deepEqual(await menuState(p), {
      open: false,
      header: 'el',
      start: 'en',
      current: ['desktop-lang-flag flag-el|', '|Ellinika'],
      active: ['el'],
    });
    // the next lookup brings the step-1 select into line
    assert.equal(await p.page.evaluate(() => uiText('back')), 'Πίσω');
    const start = await p.page.evaluate(() => {
      const s = document.querySelector('.start-lang-select');
      return [s.value, s.options[s.selectedIndex].textContent];
    });
    assert.deepEqual(start, ['el', 'EL']);
    await p.close();
  });

  test('the step-1 select leads the header select and menu; a restart is English; Arabic keeps the page ltr', async () => {
    const p = await h.openPage();
    await recordLanguageChanges(p);
    await p.page.selectOption('.start-lang-select', 'de', { force: true });
    assert.deepEqual(await p.page.evaluate(() => window.languageChanges), [{ code: 'de', header: 'de', menu: 'Deutsch' }]);
    assert.deepEqual((await menuState(p)).active, ['de']);
    assert.equal(await p.page.evaluate(() => trMsg('error', { detail: 'x' })), 'Fehler: x');

    await p.reload();
    assert.equal(await p.page.evaluate(() => currentLang()), 'en', 'every start begins in English');
    assert.deepEqual((await menuState(p)).current, ['desktop-lang-flag flag-en|', '|English']);

    // Arabic turns no part of the page right to left on its own
    await click(p, '.desktop-lang-option[data-lang="ar"]');
    const seen = await p.page.evaluate(() => ({
      lang: document.documentElement.lang,
      rtl: [...document.querySelectorAll('[dir="rtl"]')].map((e) => e.id || e.className),
      shellDir: document.getElementById('desktop-lang-shell').getAttribute('dir'),
      text: trMsg('error', { detail: 'x' }),
    }));
    assert.equal(seen.lang, 'en');
    assert.equal(seen.shellDir, null);
    assert.equal(seen.text, 'خطأ: x');
    // whatever the page's own parts set, they are only the menu, the viewer and the gate
    assert.deepEqual(seen.rtl.filter((id) => !['app-menu', 'help-modal', 'terms-gate'].includes(id)), []);
    await p.close();
  });
});

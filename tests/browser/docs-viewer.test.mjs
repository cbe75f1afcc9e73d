// The document viewer in the real page: the ways it opens and closes, what it draws in which
// language, its direction, and its place above the terms gate.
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

// A page with the terms accepted, on the dashboard (the header and its menu show from step 2 on).
async function openDashboard() {
  const p = await h.openPage({ storage: { tarvo_terms_acceptance: ACCEPTED } });
  await p.page.fill('#p', 'pw');
  await p.page.click('#btn-start');
  await p.page.waitForSelector('.app-container.desktop-dashboard-active');
  return p;
}

// What a user would do in the language control; the selects are the store of the language.
function setLanguage(p, code) {
  return p.page.evaluate((c) => {
    const select = document.querySelector('.lang-select');
    select.value = c;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }, code);
}

function readViewer(p) {
  return p.page.evaluate(() => {
    const modal = document.getElementById('help-modal');
    return {
      shown: modal.classList.contains('show'),
      visible: getComputedStyle(modal).display !== 'none',
      dir: modal.getAttribute('dir'),
      title: document.getElementById('help-title').textContent,
      intro: document.getElementById('help-intro').textContent,
      sections: [...document.querySelectorAll('#help-sections > .help-section')].map((s) => [
        s.querySelector(':scope > .help-section-title').textContent,
        s.querySelector(':scope > .help-section-body').textContent,
      ]),
      stray: document.querySelectorAll('#help-sections *:not(.help-section, .help-section-title, .help-section-body)')
        .length,
    };
  });
}

// The overlay that receives a press in the middle of the window.
function topOverlay(p) {
  return p.page.evaluate(() => {
    const el = document.elementFromPoint(innerWidth / 2, innerHeight / 2);
    const overlay = el && el.closest('#help-modal, #terms-gate, #app-alert');
    return overlay ? overlay.id : null;
  });
}

function pageDoc(p, table, lang) {
  return p.page.evaluate(([t, l]) => window[t][l], [table, lang]);
}

describe('opening and closing', () => {
  test('each menu item opens its document and closes the menu', async () => {
    const p = await openDashboard();
    const items = [
      ['#menu-help', 'helpDocs', 'TARVO HELP'],
      ['#menu-install', 'installDocs', 'INSTALL GUIDE'],
      ['#menu-terms', 'termsDocs', 'TERMS OF USE'],
      ['#menu-privacy', 'privacyDocs', 'PRIVACY POLICY'],
      ['#menu-about', 'aboutDocs', 'ABOUT TARVO'],
    ];
    for (const [item, table, title] of items) {
      await p.page.click('.app-menu-btn');
      await p.page.click(item);
      const v = await readViewer(p);
      assert.ok(v.shown && v.visible, item);
      assert.equal(v.title, title, item);
      const doc = await pageDoc(p, table, 'en');
      assert.equal(v.intro, doc.intro, item);
      assert.deepEqual(v.sections, doc.sections, item);
      assert.equal(v.sections[0][0], 'Authoritative language', item);
      assert.equal(v.stray, 0, `${item}: sections hold only their title and body`);
      assert.equal(await p.page.evaluate(() => document.getElementById('app-menu').classList.contains('show')), false);
      await p.page.click('#help-close');
      assert.equal((await readViewer(p)).shown, false, `${item}: CLOSE`);
    }
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test('dashboard HELP opens the help; Escape closes; a wipe or a step change does not', async () => {
    const p = await openDashboard();
    await p.page.click('#step-2 [data-action="open-help"]');
    let v = await readViewer(p);
    assert.ok(v.shown && v.visible);
    assert.equal(v.title, 'TARVO HELP');

    await p.page.evaluate(() => nav(1));
    await p.page.evaluate(() => panicLock());
    assert.equal((await readViewer(p)).shown, true, 'panic clear and step change leave it open');

    await p.page.keyboard.press('Escape');
    v = await readViewer(p);
    assert.equal(v.shown, false);
    assert.equal(v.visible, false);
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test('every document opens at its top, whatever the viewer showed and where it was scrolled', async () => {
    // Low enough that every document scrolls inside the panel.
    const p = await h.openPage({ storage: { tarvo_terms_acceptance: ACCEPTED }, viewport: { width: 1280, height: 720 } });
    await p.page.fill('#p', 'pw');
    await p.page.click('#btn-start');
    await p.page.waitForSelector('.app-container.desktop-dashboard-active');
    const cases = [
      // [document scrolled to its end, how the viewer is left, the next document]
      ['openHelpModal', 'Escape', 'openTermsModal'],
      ['openTermsModal', 'CLOSE', 'openTermsModal'],
      ['openPrivacyModal', 'open', 'openInstallGuideModal'],
      ['openInstallGuideModal', 'open', 'openAboutModal'],
      ['openAboutModal', 'Escape', 'openHelpModal'],
    ];
    for (const [first, leave, next] of cases) {
      const where = `${first}, ${leave}, ${next}`;
      const scrolled = await p.page.evaluate((fn) => {
        window[fn]();
        const panel = document.querySelector('.help-panel');
        panel.scrollTop = panel.scrollHeight;
        return panel.scrollTop;
      }, first);
      assert.ok(scrolled > 0, `${where}: the panel scrolls (${scrolled})`);
      if (leave === 'Escape') await p.page.keyboard.press('Escape');
      if (leave === 'CLOSE') await p.page.click('#help-close');
      const got = await p.page.evaluate((fn) => {
        window[fn]();
        const panel = document.querySelector('.help-panel').getBoundingClientRect();
        const title = document.getElementById('help-title').getBoundingClientRect();
        return { top: document.querySelector('.help-panel').scrollTop, titleInView: title.top >= panel.top && title.bottom <= panel.bottom };
      }, next);
      assert.deepEqual(got, { top: 0, titleInView: true }, where);
    }
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test('texts are plain text: markup-like characters show as written', async () => {
    const p = await openDashboard();
    await p.page.click('#step-2 [data-action="open-help"]');
    const lock = (await readViewer(p)).sections.find(([t]) => t === '3. Lock mode');
    assert.match(lock[1], /enc_<name>_v3\.txt/);
    assert.equal(await p.page.evaluate(() => document.querySelector('#help-sections name')), null);
    await p.close();
  });
});

describe('languages', () => {
  test('documents per language, swapped on screen', async () => {
    const p = await openDashboard();
    const cases = [
      // [language, opener, check]
      ['de', 'openInstallGuideModal', async (v, en, de) => {
        assert.equal(v.title, 'INSTALL GUIDE');
        assert.equal(v.intro, en.intro.replace(/\boffline\b/g, 'ohne Internet'));
        assert.deepEqual(v.sections, de.sections);
        assert.ok(v.sections.some(([t]) => t === '5. ohne Internet protection'));
        assert.equal(v.sections[0][1], 'Maßgebliche Sprache: Englisch. Übersetzungen dienen der besseren Nutzung.');
      }, 'installDocs'],
      ['fr', 'openTermsModal', async (v, en) => {
        const what = v.sections.find(([t]) => t === '2. What Tarvo is');
        const enWhat = en.sections.find(([t]) => t === '2. What Tarvo is');
        assert.equal(what[1], enWhat[1].replace('offline-first', 'hors ligne'));
      }, 'termsDocs'],
      ['de', 'openAboutModal', async (v) => assert.equal(v.title, 'ÜBER TARVO'), 'aboutDocs'],
      ['de', 'openHelpModal', async (v) => assert.equal(v.title, 'TARVO HELP'), 'helpDocs'],
      ['rs', 'openInstallGuideModal', async (v, en, rs) => {
        assert.equal(v.title, 'UPUTSTVO ZA INSTALACIJU');
        assert.equal(v.sections[0][0], 'Mjerodavni jezik');
        assert.match(rs.intro, /\boffline\b/);
        assert.equal(v.intro, rs.intro.replace(/\boffline\b/g, 'bez interneta'));
      }, 'installDocs'],
      ['rs', 'openPrivacyModal', async (v) => assert.equal(v.title, 'POLITIKA PRIVATNOSTI'), 'privacyDocs'],
    ];
    for (const [lang, opener, check, table] of cases) {
      await setLanguage(p, lang);
      await p.page.evaluate((fn) => window[fn](), opener);
      const v = await readViewer(p);
      assert.ok(v.shown, `${lang} ${opener}`);
      await check(v, await pageDoc(p, table, 'en'), await pageDoc(p, table, lang));
      await p.page.click('#help-close');
    }
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test('a language change redraws the document on show, in its direction', async () => {
    const p = await openDashboard();
    await p.page.click('.app-menu-btn');
    await p.page.click('#menu-about');
    assert.equal((await readViewer(p)).dir, 'ltr');
    const steps = [
      ['de', 'ÜBER TARVO', 'ltr'],
      ['ar', 'حول TARVO', 'rtl'],
      ['rs', 'O TARVO APLIKACIJI', 'ltr'],
      ['en', 'ABOUT TARVO', 'ltr'],
    ];
    for (const [lang, title, dir] of steps) {
      await setLanguage(p, lang);
      const v = await readViewer(p);
      assert.equal(v.title, title, `about, not the help, in ${lang}`);
      assert.equal(v.dir, dir, lang);
      assert.equal(v.sections[0][1], await p.page.evaluate((l) => window.aboutDocs[l].sections[0][1], lang));
    }
    // The install guide has no redraw function of its own: the remembered table is drawn.
    await p.page.evaluate(() => openInstallGuideModal());
    await setLanguage(p, 'rs');
    assert.equal((await readViewer(p)).title, 'UPUTSTVO ZA INSTALACIJU');
    // Only the viewer, the gate and the menu turn right to left.
    await setLanguage(p, 'ar');
    assert.equal(await p.page.evaluate(() => document.documentElement.getAttribute('lang')), 'en');
    assert.equal(await p.page.evaluate(() => document.querySelector('.app-container').getAttribute('dir')), null);
    assert.deepEqual(p.errors, []);
    await p.close();
  });
});

describe('above the terms gate', () => {
  test('VIEW TERMS shows the terms over the gate; CLOSE returns to the waiting gate', async () => {
    const p = await h.openPage();
    await p.page.waitForSelector('#terms-gate.show');
    await p.page.check('#terms-accept-check');
    await p.page.click('#terms-gate [data-action="view-terms"]');
    const v = await readViewer(p);
    assert.ok(v.shown);
    assert.equal(v.title, 'TERMS OF USE');
    assert.equal(await topOverlay(p), 'help-modal');

    await p.page.click('#help-close');
    assert.equal(await topOverlay(p), 'terms-gate');
    assert.equal(await p.page.isChecked('#terms-accept-check'), true, 'the tick survives the viewer');
    await p.page.click('#terms-gate [data-action="accept-terms"]');
    await p.page.waitForSelector('#terms-gate:not(.show)', { state: 'attached' });
    assert.deepEqual(p.errors, []);
    await p.close();
  });
});

// Shared steps of the page-frame browser tests.

export const TERMS_RECORD = JSON.stringify({
  version: 'TARVO_TERMS_2026_07_03_V2',
  accepted: true,
  language: 'en',
  acceptedAt: '2026-07-03T10:00:00.000Z',
});

export const MIB = 1024 * 1024;

// A page whose terms are accepted, so START leads on; pass terms: false for a first start.
export function openFrame(h, { terms = true, storage = {}, ...options } = {}) {
  return h.openPage({ ...options, storage: terms ? { tarvo_terms_acceptance: TERMS_RECORD, ...storage } : storage });
}

// One press as a pointer makes it: the release, then the click the release produces. Both
// are made before either is sent, so that the click carries the time of the release, as a
// real one does, however long the release's handler takes.
export function press(p, selector) {
  return p.page.evaluate((sel) => {
    const el = document.querySelector(sel);
    if (!el) throw new Error(`no element ${sel}`);
    const release = new PointerEvent('pointerup', { bubbles: true, cancelable: true, composed: true });
    const click = new MouseEvent('click', { bubbles: true, cancelable: true, composed: true });
    el.dispatchEvent(release);
    el.dispatchEvent(click);
  }, selector);
}

// Lets the swallow window of the last dispatched release pass, as a person's next press does.
export function clearClickGuard(p) {
  return p.page.evaluate(() => {
    suppressNextClickUntil = 0;
  });
}

// Replaces global page functions with recorders. Each call is kept as { name, args } with
// events reduced to their type, so that the log survives the trip out of the page.
export function spyOn(p, names) {
  return p.page.evaluate((list) => {
    window.__frameCalls = [];
    for (const name of list) {
      window[name] = (...args) => {
        window.__frameCalls.push({
          name,
          args: args.map((a) => (a instanceof Event ? `event:${a.type}` : a === undefined ? '<undefined>' : a)),
        });
      };
    }
  }, names);
}

export function calls(p) {
  return p.page.evaluate(() => {
    const log = window.__frameCalls || [];
    window.__frameCalls = [];
    return log;
  });
}

export async function enterDashboard(p, { password = 'pw', mode } = {}) {
  await p.page.fill('#p', password);
  await press(p, '#btn-start');
  await clearClickGuard(p);
  if (mode) {
    await press(p, mode === 'decrypt' ? '.mode-card.unlock' : '.mode-card.lock');
    await clearClickGuard(p);
  }
}

export function alertState(p) {
  return p.page.evaluate(() => {
    const box = document.getElementById('app-alert');
    return {
      shown: box.style.display === 'flex',
      confirm: box.classList.contains('confirm'),
      text: document.getElementById('app-alert-text').textContent,
      buttons: [...document.querySelectorAll('#app-alert-actions button')].map((b) => `${b.className}|${b.textContent}`),
    };
  });
}

// Presses a button of the box once the swallow window of an earlier press has passed.
export async function answerBox(p, index) {
  await clearClickGuard(p);
  await p.page.evaluate((i) => document.querySelectorAll('#app-alert-actions button')[i].click(), index);
}

export function activeStep(p) {
  return p.page.evaluate(() => {
    const steps = [...document.querySelectorAll('.step-page')];
    const dots = [...document.querySelectorAll('.dot')];
    return {
      step: steps.findIndex((s) => s.classList.contains('active')) + 1,
      dot: dots.findIndex((d) => d.classList.contains('active')) + 1,
      dashboard: document.querySelector('.app-container').classList.contains('desktop-dashboard-active'),
    };
  });
}

export function setLanguage(p, code, selector = '.start-lang-select') {
  return p.page.evaluate(
    ([c, sel]) => {
      const select = document.querySelector(sel);
      select.value = c;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    },
    [code, selector],
  );
}

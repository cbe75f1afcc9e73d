// The harness itself: served policy, scripted shell and events, on a small fixture page so that
// these checks do not depend on the state of the real page.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  CONFIG_PATH,
  configuredPolicy,
  inlineScriptHashes,
  scriptHash,
  startHarness,
  STYLE_NONCE_PLACEHOLDER,
} from './harness.mjs';

const INLINE = "window.inlineRan = true; document.getElementById('plain').style.color = 'rgb(1, 2, 3)';";
const FIXTURE = `<!DOCTYPE html><html><head>
<style nonce="${STYLE_NONCE_PLACEHOLDER}">#styled { color: rgb(9, 8, 7); }</style>
</head><body>
<p id="styled">a</p><p id="attr" style="color: rgb(4, 5, 6)">b</p><p id="plain">c</p>
<script>${INLINE}</script>
</body></html>`;

let h;
let dir;
before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'tarvo-harness-'));
  writeFileSync(join(dir, 'index.html'), FIXTURE);
  mkdirSync(join(dir, 'src'));
  writeFileSync(join(dir, 'src', 'm.mjs'), 'export const answer = 42;\n');
  h = await startHarness({ pageDir: dir });
});
after(async () => {
  await h.stop();
  rmSync(dir, { recursive: true, force: true });
});

describe('served page', () => {
  test('policy carries module and inline hashes and a fresh nonce per response', async () => {
    const first = await fetch(h.url('/index.html'));
    const second = await fetch(h.url('/index.html'));
    const policy = first.headers.get('content-security-policy');
    const html = await first.text();
    const nonce = html.match(/<style nonce="(\d+)">/)[1];
    assert.ok(!html.includes(STYLE_NONCE_PLACEHOLDER));
    assert.match(policy, new RegExp(`style-src 'self' 'unsafe-inline' 'nonce-${nonce}'(;|$)`));
    const scriptSrc = policy.split('; ').find((d) => d.startsWith('script-src '));
    assert.equal(
      scriptSrc,
      `script-src 'self' 'unsafe-inline' 'unsafe-eval' ${scriptHash('export const answer = 42;\n')} ${scriptHash(INLINE)}`,
    );
    assert.notEqual(second.headers.get('content-security-policy'), policy);
  });

  test('unknown paths fall back to the page, queries are ignored, traversal stays inside', async () => {
    for (const path of ['/nothing/here', '/', '/index', '/src/../../../etc/passwd']) {
      const res = await fetch(h.url(path));
      assert.equal(res.status, 200, path);
      assert.match(await res.text(), /id="styled"/, path);
    }
    const mod = await fetch(h.url('/src/m.mjs?v=1.0.0'));
    assert.match(mod.headers.get('content-type'), /^text\/javascript/);
    assert.equal(await mod.text(), 'export const answer = 42;\n');
  });

  test('inline script hashes skip external scripts', () => {
    assert.deepEqual(inlineScriptHashes('<script src="a.js"></script><script>x</script>'), [scriptHash('x')]);
  });

  test('the browser enforces the policy', async () => {
    const p = await h.openPage();
    const seen = await p.page.evaluate(async () => {
      const color = (id) => getComputedStyle(document.getElementById(id)).color;
      const injected = document.createElement('script');
      injected.textContent = 'window.injectedRan = true;';
      document.body.append(injected);
      const mod = await import('/src/m.mjs');
      return {
        inlineRan: window.inlineRan === true,
        injectedRan: window.injectedRan === true,
        styled: color('styled'),
        attr: color('attr'),
        plain: color('plain'),
        module: mod.answer,
      };
    });
    assert.deepEqual(seen, {
      inlineRan: true,
      injectedRan: false,
      styled: 'rgb(9, 8, 7)',
      attr: 'rgb(0, 0, 0)',
      plain: 'rgb(1, 2, 3)',
      module: 42,
    });
    const directives = (await p.cspViolations()).map((v) => v.directive).sort();
    assert.deepEqual(directives, ['script-src-elem', 'style-src-attr']);
    await p.close();
  });
});

describe('configured policy', () => {
  test('the served policy is the configuration\'s, directive by directive, in its order', async () => {
    const configured = JSON.parse(readFileSync(CONFIG_PATH, 'utf8')).security.contentSecurityPolicy;
    const served = (await fetch(h.url('/index.html'))).headers.get('content-security-policy').split('; ');
    assert.deepEqual(
      served.map((d) => d.split(' ')[0]),
      Object.keys(configured),
    );
    for (const [i, [name, sources]] of Object.entries(configured).entries()) {
      assert.ok(served[i].startsWith(`${name} ${sources}`), `${served[i]} begins with the configured ${name}`);
    }
  });

  test('a configuration without a usable policy makes the harness throw', () => {
    const good = JSON.parse(readFileSync(CONFIG_PATH, 'utf8'));
    const policy = good.security.contentSecurityPolicy;
    const { contentSecurityPolicy, ...securityWithout } = good.security;
    const cases = [
      ['the key missing', { ...good, security: securityWithout }],
      ['the key misnamed', { ...good, security: { ...securityWithout, csp: policy } }],
      ['the policy outside security', { ...good, security: securityWithout, contentSecurityPolicy }],
      ['no security at all', { productName: 'Tarvo' }],
      ['an empty policy', { ...good, security: { ...securityWithout, contentSecurityPolicy: {} } }],
      ['the policy as one text', { ...good, security: { ...securityWithout, contentSecurityPolicy: "default-src 'self'" } }],
      ['sources as a list', { ...good, security: { ...securityWithout, contentSecurityPolicy: { 'img-src': ["'self'"] } } }],
    ];
    const configDir = mkdtempSync(join(tmpdir(), 'tarvo-harness-config-'));
    try {
      for (const [name, config] of cases) {
        const path = join(configDir, 'app.json');
        writeFileSync(path, JSON.stringify(config));
        assert.throws(() => configuredPolicy(path), (err) => err.message.startsWith(path), name);
      }
      assert.throws(() => configuredPolicy(join(configDir, 'missing.json')), /ENOENT/);
    } finally {
      rmSync(configDir, { recursive: true, force: true });
    }
  });
});

describe('scripted shell', () => {
  test('answers, records and holds invocations', async () => {
    const p = await h.openPage({
      answers: {
        one: { resolve: { ok: 1 } },
        bad: { reject: 'DESKTOP_PICK_UNAVAILABLE' },
        seq: [{ resolve: 'a' }, { reject: 'b' }, { resolve: 'c' }],
        slow: { hold: true },
      },
    });
    const results = await p.page.evaluate(async () => {
      const shell = window.__TARVO_SHELL__;
      const settle = (promise) => promise.then((v) => ['ok', v], (e) => ['err', e]);
      return Promise.all([
        settle(shell.core.invoke('one', { a: [1, 2] })),
        settle(shell.core.invoke('bad')),
        settle(shell.core.invoke('seq')),
        settle(shell.core.invoke('seq')),
        settle(shell.core.invoke('seq')),
        settle(shell.core.invoke('seq')),
        settle(shell.ipc.invoke('missing', { x: 1 })),
      ]);
    });
    assert.deepEqual(results, [
      ['ok', { ok: 1 }],
      ['err', 'DESKTOP_PICK_UNAVAILABLE'],
      ['ok', 'a'],
      ['err', 'b'],
      ['ok', 'c'],
      ['ok', 'c'],
      ['err', 'Command missing not found'],
    ]);

    await p.page.evaluate(() => {
      window.slowResults = [];
      for (const n of [1, 2]) {
        window.__TARVO_SHELL__.core.invoke('slow', { n }).then(
          (v) => window.slowResults.push(['ok', n, v]),
          (e) => window.slowResults.push(['err', n, e]),
        );
      }
    });
    assert.deepEqual(await p.held('slow'), ['slow', 'slow']);
    assert.equal(await p.page.evaluate(() => window.slowResults.length), 0);
    assert.equal(await p.release('slow', { reject: 'CANCEL' }), true);
    assert.equal(await p.release('slow', { resolve: 'SUCCESS' }), true);
    assert.equal(await p.release('slow'), false);
    await p.page.waitForFunction(() => window.slowResults.length === 2);
    assert.deepEqual(await p.page.evaluate(() => window.slowResults), [
      ['err', 1, 'CANCEL'],
      ['ok', 2, 'SUCCESS'],
    ]);

    await p.answer('one', { reject: 'later' });
    const later = await p.page.evaluate(() => window.__TARVO_SHELL__.core.invoke('one').catch((e) => `rejected ${e}`));
    assert.equal(later, 'rejected later');

    const calls = await p.invocations();
    assert.deepEqual(calls.slice(0, 2), [
      { name: 'one', args: { a: [1, 2] } },
      { name: 'bad', args: {} },
    ]);
    assert.deepEqual((await p.waitForInvocation('slow', 2)).map((c) => c.args), [{ n: 1 }, { n: 2 }]);
    // the fixture's style attribute is refused by design; nothing else may go wrong
    assert.deepEqual(p.errors.filter((e) => !e.includes('style-src')), []);
    await p.close();
  });

  test('events reach listeners until they unlisten', async () => {
    const p = await h.openPage();
    await p.page.evaluate(async () => {
      window.got = [];
      const ev = window.__TARVO_SHELL__.event;
      window.firstId = await ev.listen('tarvo_large_file_progress', (e) => window.got.push(['a', e]));
      await ev.listen('tarvo_large_file_progress', (e) => window.got.push(['b', e.payload.state]));
      await ev.listen('other', () => window.got.push(['other']));
    });
    assert.equal(await p.emit('tarvo_large_file_progress', { jobId: 'j', state: 'done' }), 2);
    const firstId = await p.page.evaluate(() => window.firstId);
    assert.deepEqual(await p.page.evaluate(() => window.got), [
      ['a', { event: 'tarvo_large_file_progress', id: firstId, payload: { jobId: 'j', state: 'done' } }],
      ['b', 'done'],
    ]);
    await p.page.evaluate(() => window.__TARVO_SHELL__.event.unlisten(window.firstId));
    assert.equal(await p.emit('tarvo_large_file_progress', { state: 'error' }), 1);
    assert.deepEqual(
      (await p.invocations()).map((c) => c.name),
      ['plugin:event|listen', 'plugin:event|listen', 'plugin:event|listen', 'plugin:event|unlisten'],
    );
    assert.deepEqual((await p.invocations('plugin:event|listen'))[0].args, { event: 'tarvo_large_file_progress' });
    assert.deepEqual((await p.invocations('plugin:event|unlisten'))[0].args, { eventId: firstId });
    const refused = await p.page.evaluate(async () => {
      const text = (promise) => promise.then(() => 'resolved', (e) => e);
      return [
        await text(window.__TARVO_SHELL__.event.listen('x', 'not a function')),
        await text(window.__TARVO_SHELL__.core.invoke('big', { n: 1n })),
      ];
    });
    assert.deepEqual(refused, ['handler must be a function', 'Do not know how to serialize a BigInt']);
    assert.equal((await p.invocations('big')).length, 0);
    await p.close();
  });

  test('a rejected listen registers nothing; no shell and seeded storage', async () => {
    const p = await h.openPage({
      answers: { 'plugin:event|listen': { reject: 'not allowed' } },
      storage: { seeded: 'yes' },
    });
    const outcome = await p.page.evaluate(() =>
      window.__TARVO_SHELL__.event.listen('x', () => {}).then(() => 'listened', (e) => e),
    );
    assert.equal(outcome, 'not allowed');
    assert.deepEqual(await p.listeners(), []);
    await p.page.evaluate(() => localStorage.setItem('seeded', 'changed'));
    await p.reload();
    assert.equal(await p.page.evaluate(() => localStorage.getItem('seeded')), 'changed');
    await p.close();

    const bare = await h.openPage({ shell: false });
    assert.equal(await bare.page.evaluate(() => typeof window.__TARVO_SHELL__), 'undefined');
    assert.equal(await bare.page.evaluate(() => localStorage.getItem('seeded')), null);
    await bare.close();
  });
});

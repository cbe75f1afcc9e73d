// Browser test harness: the assembled page in headless Chromium with a scripted shell.
//
// One harness per test file (one server, one Chromium); one fresh browser context per page,
// so local storage never leaks from one test into the next.
//
//   import { after, before, test } from 'node:test';
//   import assert from 'node:assert/strict';
//   import { startHarness } from './harness.mjs';
//
//   let h;
//   before(async () => { h = await startHarness(); });
//   after(() => h.stop());
//
//   test('attach asks the shell for files', async () => {
//     const p = await h.openPage({
//       answers: { pick_desktop_files: { resolve: [{ name: 'a.txt', size: 3, token: 't1' }] } },
//     });
//     await p.page.click('#btn-attach');
//     const [call] = await p.waitForInvocation('pick_desktop_files');
//     assert.deepEqual(call.args, { kind: 'file' });
//     await p.emit('tarvo_large_file_progress', { jobId: 'j1', state: 'done' });
//     assert.deepEqual(p.errors, []);
//     await p.close();
//   });
//
// startHarness({ pageDir }) assembles web/ with tools/assemble-page.mjs into a temporary folder
// (or serves pageDir when given) on http://127.0.0.1:<free port>/ and launches /usr/bin/chromium.
// Every .html response carries the policy the desktop shell sends: the configured one
// (config/app.json), script-src extended by the sha256 hashes of the modules and of the inline
// script, style-src by a fresh nonce put in place of the style-nonce placeholder. Unknown paths fall back like the shell's asset lookup
// (path, path + ".html", path + "/index.html", then index.html).
//
// h.url(path) gives the served address of a path; h.stop() ends browser and server.
//
// Start-up. The page's last start-up step runs on a timer of its own, a second after its
// script: the memory guard's first detection, which also writes through a text lookup and so
// brings the step-1 language select into line with the header's. A page is handed to a test
// (h.openPage, p.reload) only once that step has run, so that it never lands between two steps
// of a test. A test of start-up itself holds the time instead: p.holdTime(at), then
// p.page.reload(), starts the page under a paused test clock.
//
// h.openPage(options) -> ShellPage. Options:
//   path      address to open, default '/index.html'
//   shell     false: no window.__TARVO_SHELL__ (the page then behaves as a plain browser page)
//   answers   { commandName: rule } set before the page's own script runs
//   viewport  { width, height }, default 1440 x 900 (the dashboard layout)
//   storage   { key: text } put into local storage before the page's script first runs
//             (once per tab: a reload keeps what the page stored)
//   init      extra function (or source text) run before the page's script, after the shell
// Rules (also for p.answer(name, rule) later on):
//   { resolve: value }   invoke resolves with value (JSON)
//   { reject: 'text' }   invoke rejects with that text, as the shell rejects with error strings
//   { hold: true }       invoke stays pending until p.release(name, { resolve } | { reject })
//   [rule, rule, ...]    one rule per call in turn; the last one repeats
// A command without a rule rejects with "Command <name> not found", as the native dispatcher
// does. "plugin:event|listen" answers by itself with a new listener id, "plugin:event|unlisten",
// "|emit" and "|emit_to" with null, unless a rule is set for them; a rejected or held listen
// registers no handler. Arguments that JSON cannot carry are refused as the bridge refuses them.
// ShellPage:
//   page, context                 the Playwright objects
//   invocations(name?)            [{ name, args }] in call order (args as JSON, like the bridge)
//   waitForInvocation(name, n=1)  waits until n calls of name were made, returns them
//   answer(name, rule)            sets the rule for the following calls
//   release(name, rule)           settles the oldest held call of name; false when none is held
//   held(name?)                   names of the calls still held, oldest first
//   emit(event, payload)          calls every handler listening to event with
//                                 { event, id, payload }; returns the count of handlers called
//   listeners(event?)             [{ event, id }] of the handlers registered now
//   cspViolations()               [{ directive, blocked }] seen by the page
//   errors                        uncaught page errors and console errors, as texts
//   reload(options)               reloads the page (page.reload options) and waits for start-up
//   holdTime(at?)                 installs the test clock and pauses it at `at` (a Date or ms)
//   close()                       closes the context
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const REPO_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const STYLE_NONCE_PLACEHOLDER = '__TARVO_STYLE_NONCE__';

export const CHROMIUM_PATH = '/usr/bin/chromium';

// How long one step on a page (a load, a click, a wait for a condition, an awaited shell call)
// may take before it fails. Playwright's own 30 s is a guess at the machine's speed: several
// suites beside busy loops stretch a page load past it while nothing is wrong. This limit only
// ends a step that would never end, so that a hang fails naming its step instead of holding the
// run; no step of a sound page comes near it on any machine.
export const STEP_LIMIT_MS = 10 * 60_000;
export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// The configured policy of the desktop shell before the per-response hashes and nonce, read
// from the application configuration, so a change there shows up in these tests too. There is
// no policy to fall back on: a configuration without one (or under another key) is a fault.
export const CONFIG_PATH = join(REPO_ROOT, 'config', 'app.json');

export function configuredPolicy(configPath = CONFIG_PATH) {
  const config = JSON.parse(readFileSync(configPath, 'utf8'));
  const csp = config && config.security && config.security.contentSecurityPolicy;
  if (!csp || typeof csp !== 'object' || Array.isArray(csp) || Object.keys(csp).length === 0) {
    throw new Error(`${configPath} gives no security.contentSecurityPolicy`);
  }
  return Object.entries(csp).map(([name, value]) => {
    // the shell takes each directive's sources as one text, and so does this
    if (typeof value !== 'string') throw new Error(`${configPath}: the sources of ${name} are not a text`);
    return [name, value.split(/\s+/).filter(Boolean)];
  });
}

export const BASE_POLICY = configuredPolicy();

const MEDIA_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.jpg': 'image/jpeg',
  '.txt': 'text/plain; charset=utf-8',
};

export function scriptHash(text) {
  const digest = createHash('sha256').update(text.replace(/\r\n/g, '\n'), 'utf8').digest('base64');
  return `'sha256-${digest}'`;
}

function listFiles(dir) {
  const out = [];
  if (!existsSync(dir)) return out;
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const full = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...listFiles(full));
    else out.push(full);
  }
  return out;
}

// Inline scripts are the text between an opening <script> tag without src and its closing tag.
export function inlineScriptHashes(html) {
  const hashes = [];
  const re = /<script(\s[^>]*)?>([\s\S]*?)<\/script\s*>/gi;
  for (const m of html.matchAll(re)) {
    if (/\ssrc\s*=/i.test(m[1] || '')) continue;
    hashes.push(scriptHash(m[2]));
  }
  return hashes;
}

export function policyFor(moduleHashes, pageHashes, nonces) {
  return BASE_POLICY.map(([name, sources]) => {
    let list = sources;
    if (name === 'script-src') list = [...sources, ...moduleHashes, ...pageHashes];
    if (name === 'style-src') list = [...sources, ...nonces.map((n) => `'nonce-${n}'`)];
    return `${name} ${list.join(' ')}`;
  }).join('; ');
}

export function assemblePageInto(outDir) {
  execFileSync(process.execPath, [join(REPO_ROOT, 'tools', 'assemble-page.mjs'), outDir], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  return outDir;
}

function startServer(rootDir) {
  const moduleHashes = listFiles(rootDir)
    .filter((f) => f.endsWith('.mjs'))
    .sort()
    .map((f) => scriptHash(readFileSync(f, 'utf8')));

  const fileFor = (relative) => {
    const full = resolve(rootDir, relative);
    if (full !== rootDir && !full.startsWith(rootDir + sep)) return null;
    return existsSync(full) && statSync(full).isFile() ? full : null;
  };

  const server = createServer((req, res) => {
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    path = path.replace(/^\/+/, '').replace(/\/$/, '') || 'index.html';
    const file = [path, `${path}.html`, `${path}/index.html`, 'index.html'].map(fileFor).find(Boolean);
    if (!file) {
      res.writeHead(404).end();
      return;
    }
    const type = MEDIA_TYPES[extname(file)] || 'application/octet-stream';
    const headers = { 'Content-Type': type, 'Cache-Control': 'no-store' };
    let body = readFileSync(file);
    if (file.endsWith('.html')) {
      const html = body.toString('utf8');
      const pageHashes = inlineScriptHashes(html);
      const nonces = [];
      const served = html.split(STYLE_NONCE_PLACEHOLDER).reduce((acc, part) => {
        const nonce = randomBytes(8).readBigUInt64BE().toString();
        nonces.push(nonce);
        return `${acc}${nonce}${part}`;
      });
      headers['Content-Security-Policy'] = policyFor(moduleHashes, pageHashes, nonces);
      body = Buffer.from(served, 'utf8');
    }
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
  });
  // An idle connection stays open until the client or stop() ends it. With Node's 5 s idle
  // close, a test process starved for longer than that reuses a connection the server is just
  // closing, and its fetch fails with ECONNRESET.
  server.keepAliveTimeout = 0;
  return new Promise((resolveStart, rejectStart) => {
    server.once('error', rejectStart);
    server.listen(0, '127.0.0.1', () => resolveStart(server));
  });
}

// Runs in the page before any of its scripts. Everything it needs comes in through `config`.
function installScriptedShell(config) {
  const state = {
    rules: config.answers || {},
    calls: [],
    held: [],
    listeners: new Map(),
    nextListenerId: 1,
    cspViolations: [],
  };
  const ruleCursor = {};
  const copy = (value) => (value === undefined ? null : JSON.parse(JSON.stringify(value)));
  const nextRule = (name) => {
    const rule = state.rules[name];
    if (!Array.isArray(rule)) return rule;
    const i = ruleCursor[name] || 0;
    ruleCursor[name] = i + 1;
    return rule[Math.min(i, rule.length - 1)];
  };
  const settle = (rule, resolveCall, rejectCall) => {
    if ('reject' in rule) rejectCall(String(rule.reject));
    else resolveCall(copy(rule.resolve));
  };

  const BUILT_IN_NULL = ['plugin:event|unlisten', 'plugin:event|emit', 'plugin:event|emit_to'];
  const invoke = (name, args) => {
    let recorded;
    try {
      recorded = { name: String(name), args: copy(args === undefined ? {} : args) };
    } catch (error) {
      // the bridge sends arguments as JSON: what cannot be written is refused
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    state.calls.push(recorded);
    return new Promise((resolveCall, rejectCall) => {
      const rule = nextRule(recorded.name);
      if (rule && rule.hold) {
        state.held.push({ name: recorded.name, resolveCall, rejectCall });
      } else if (rule) {
        settle(rule, resolveCall, rejectCall);
      } else if (recorded.name === 'plugin:event|listen') {
        resolveCall(state.nextListenerId++);
      } else if (BUILT_IN_NULL.includes(recorded.name)) {
        resolveCall(null);
      } else {
        rejectCall(`Command ${recorded.name} not found`);
      }
    });
  };
  const listen = async (event, handler) => {
    if (typeof handler !== 'function') throw 'handler must be a function';
    const id = await invoke('plugin:event|listen', { event: String(event) });
    const listenerId = typeof id === 'number' ? id : state.nextListenerId++;
    state.listeners.set(listenerId, { event: String(event), handler });
    return listenerId;
  };
  const unlisten = (id) => {
    state.listeners.delete(id);
    return invoke('plugin:event|unlisten', { eventId: id });
  };
  const emit = (event, payload) => invoke('plugin:event|emit', { event, payload });
  const emitTo = (target, event, payload) => invoke('plugin:event|emit_to', { target, event, payload });

  window.__TARVO_TEST__ = {
    calls: () => state.calls.map((c) => copy(c)),
    answer: (name, rule) => {
      state.rules[name] = rule;
      delete ruleCursor[name];
    },
    release: (name, rule) => {
      const i = state.held.findIndex((h) => h.name === name);
      if (i < 0) return false;
      const [held] = state.held.splice(i, 1);
      settle(rule || { resolve: null }, held.resolveCall, held.rejectCall);
      return true;
    },
    held: (name) => state.held.filter((h) => !name || h.name === name).map((h) => h.name),
    emit: (event, payload) => {
      let count = 0;
      for (const [id, l] of [...state.listeners]) {
        if (l.event !== event) continue;
        count += 1;
        l.handler({ event, id, payload: copy(payload) });
      }
      return count;
    },
    listeners: (event) =>
      [...state.listeners].filter(([, l]) => !event || l.event === event).map(([id, l]) => ({ event: l.event, id })),
    cspViolations: () => state.cspViolations.slice(),
  };

  document.addEventListener('securitypolicyviolation', (e) => {
    state.cspViolations.push({ directive: e.effectiveDirective, blocked: e.blockedURI });
  });

  // Seeded once per tab: a reload must see what the page itself stored meanwhile.
  try {
    if (config.storage && !sessionStorage.getItem('__tarvo_test_seeded')) {
      for (const [key, value] of Object.entries(config.storage)) localStorage.setItem(key, value);
      sessionStorage.setItem('__tarvo_test_seeded', '1');
    }
  } catch {
    // an opaque origin (about:blank) has no storage to seed
  }

  if (config.shell === false) return;
  const convertFileSrc = (path, protocol = 'asset') =>
    `${protocol}://localhost/${encodeURIComponent(String(path))}`;
  window.__TARVO_SHELL__ = {
    core: { invoke, convertFileSrc },
    event: { listen, unlisten, emit, emitTo },
    ipc: { invoke },
  };
}

// Start-up puts the detected profile in place of the default one; only a detection that fails
// keeps the default, and no test opens a page on which it fails. A page without the start-up
// step (a fixture of the harness's own tests) has nothing to wait for.
function startupHasRun() {
  return typeof initApp !== 'function' || session.deviceProfile !== defaultDeviceProfile;
}

const DAY_MS = 24 * 60 * 60 * 1000;
// Where a held clock stands when the test names no time of its own.
const HELD_TIME = new Date(2027, 0, 4, 12, 0, 0);

class ShellPage {
  constructor(context, page) {
    this.context = context;
    this.page = page;
    this.errors = [];
    page.on('pageerror', (err) => this.errors.push(`pageerror: ${err.message}`));
    page.on('console', (msg) => {
      if (msg.type() === 'error') this.errors.push(`console: ${msg.text()}`);
    });
  }

  invocations(name) {
    return this.page.evaluate((n) => window.__TARVO_TEST__.calls().filter((c) => !n || c.name === n), name);
  }

  async waitForInvocation(name, count = 1, { timeout = STEP_LIMIT_MS } = {}) {
    await this.page.waitForFunction(
      ([n, k]) => window.__TARVO_TEST__.calls().filter((c) => c.name === n).length >= k,
      [name, count],
      { timeout },
    );
    return this.invocations(name);
  }

  answer(name, rule) {
    return this.page.evaluate(([n, r]) => window.__TARVO_TEST__.answer(n, r), [name, rule]);
  }

  release(name, rule = { resolve: null }) {
    return this.page.evaluate(([n, r]) => window.__TARVO_TEST__.release(n, r), [name, rule]);
  }

  held(name) {
    return this.page.evaluate((n) => window.__TARVO_TEST__.held(n), name);
  }

  emit(event, payload) {
    return this.page.evaluate(([e, p]) => window.__TARVO_TEST__.emit(e, p), [event, payload]);
  }

  listeners(event) {
    return this.page.evaluate((e) => window.__TARVO_TEST__.listeners(e), event);
  }

  cspViolations() {
    return this.page.evaluate(() => window.__TARVO_TEST__.cspViolations());
  }

  waitForStartup() {
    return this.page.waitForFunction(startupHasRun);
  }

  async reload(options) {
    await this.page.reload(options);
    await this.waitForStartup();
  }

  // From the pause on, the page's timers run only when the test moves the clock (runFor,
  // fastForward). Only timers made after the install are held: hold the time before the step
  // whose timers the test moves. The installed clock runs in real time until it is paused, so
  // it is installed a day before the pause point: a point worked out from a reading of the
  // running clock could already lie in the past when a slow step gets to it.
  async holdTime(at = HELD_TIME) {
    const time = new Date(at).getTime();
    await this.page.clock.install({ time: time - DAY_MS });
    await this.page.clock.pauseAt(time);
  }

  close() {
    return this.context.close();
  }
}

export async function startHarness({ pageDir } = {}) {
  let tempDir = null;
  let rootDir = pageDir ? resolve(pageDir) : null;
  if (!rootDir) {
    tempDir = mkdtempSync(join(tmpdir(), 'tarvo-page-'));
    rootDir = assemblePageInto(tempDir);
  }
  const server = await startServer(rootDir);
  const baseUrl = `http://127.0.0.1:${server.address().port}`;
  // Playwright gives every launch its own new, empty profile folder (--user-data-dir).
  const browser = await chromium.launch({
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: CHROMIUM_ARGS,
    timeout: STEP_LIMIT_MS,
  });

  return {
    baseUrl,
    rootDir,
    browser,
    url: (path = '/index.html') => new URL(path, baseUrl).href,

    async openPage({ path = '/index.html', shell = true, answers = {}, viewport, storage, init } = {}) {
      const context = await browser.newContext({ viewport: viewport || { width: 1440, height: 900 } });
      context.setDefaultTimeout(STEP_LIMIT_MS);
      await context.addInitScript(installScriptedShell, { shell, answers, storage });
      if (init) await context.addInitScript(init);
      const page = await context.newPage();
      const shellPage = new ShellPage(context, page);
      await page.goto(new URL(path, baseUrl).href, { waitUntil: 'load' });
      await shellPage.waitForStartup();
      return shellPage;
    },

    async stop() {
      await browser.close().catch(() => {});
      server.closeAllConnections();
      await new Promise((done) => server.close(done));
      if (tempDir) rmSync(tempDir, { recursive: true, force: true });
    },
  };
}

// A virtual desktop for the real program: an Xvfb screen of its own, WebKitWebDriver on it,
// and a small W3C WebDriver client over fetch.
//
//   const desktop = await startDesktop({ width: 1440, height: 900, env: { USERPROFILE: home } });
//   const app = await desktop.startSession(binary);       // the program, started with --automation
//   const el = await app.find('#btn-start');
//   await app.click(el);
//   await app.assertNoPageErrors('after START');
//   await desktop.stop();
//
// or, for the test build in a fresh user profile that a test's end removes again:
//   const app = await startTestApp(t, { homePrefix: 'tarvo-e2e-calls-' });
//
// The test build collects the page's errors from the start of every document (e2e_platform.cpp);
// a session refuses to start without that collector, so a quiet page is never a blind one.
// Uncaught errors, failed loads, unhandled rejections and policy violations are faults. A line
// the page logs with console.error reports a failure it has handled (a refused run, a failed
// job): a test that causes one says so first, and any console line it did not expect is a fault.
//   app.expectConsoleError('Error: UNLOCK accepts only ...');  // a text is the whole line
//   app.expectConsoleError(/^Error: /);                         // or a pattern
// Every process started here runs in a process group of its own and is ended by that group.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
const ENTER_KEY = '\uE007';
const CLICK_GAP_MS = 500;

// A wait for the program gives up only after its time and after this many looks. One look at
// the page took over 3 s on a busy machine, where a 10 s wait would have looked three times:
// the count gives the program as many chances there as on a quiet machine, where the time is
// what ends a wait.
export const MIN_LOOKS = 20;

// Every collected text begins with its kind; only this one can be expected.
const CONSOLE_KIND = 'console: ';

const matches = (expected, line) => (typeof expected === 'string' ? expected === line : expected.test(line));

// The collected texts that the expected console lines do not cover: every fault, and each
// console line beyond those expected (one expectation covers one line).
export function unexpectedErrors(collected, expectedConsole = []) {
  const open = [...expectedConsole];
  return collected.filter((text) => {
    if (!text.startsWith(CONSOLE_KIND)) return true;
    const i = open.findIndex((expected) => matches(expected, text.slice(CONSOLE_KIND.length)));
    if (i < 0) return true;
    open.splice(i, 1);
    return false;
  });
}

// Ends a waitFor at once instead of being retried until its timeout.
export class PageErrors extends Error {
  constructor(errors, where) {
    super(`the page reported ${errors.length} error(s) ${where}:\n  ${errors.join('\n  ')}`);
    this.errors = errors;
  }
}

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path}: ${status} ${value && value.error ? `${value.error}: ${value.message}` : JSON.stringify(value)}`);
    this.status = status;
    this.error = value && value.error;
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function startGroup(command, args, options) {
  const child = spawn(command, args, { ...options, detached: true });
  child.on('error', () => {});
  return child;
}

function endGroup(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const done = setTimeout(() => {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // already gone
      }
      resolve();
    }, 5000);
    child.once('exit', () => {
      clearTimeout(done);
      try {
        process.kill(-child.pid, 'SIGKILL'); // what the group may have left behind
      } catch {
        // nothing left
      }
      resolve();
    });
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      clearTimeout(done);
      resolve();
    }
  });
}

// Xvfb picks a free display itself and writes its number to the descriptor it is given.
async function startXvfb(width, height) {
  const xvfb = startGroup('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  xvfb.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start: ${stderr}`)), 15000);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    xvfb.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended with ${code}: ${stderr}`));
    });
  });
  return { xvfb, display };
}

export async function startDesktop({ width, height, env = {} }) {
  const profile = mkdtempSync(join(tmpdir(), 'tarvo-e2e-xdg-'));
  const { xvfb, display } = await startXvfb(width, height);
  const port = await freePort();
  const driverEnv = {
    ...process.env,
    DISPLAY: display,
    // A fresh web-view profile: nothing (the terms acceptance included) carries over.
    XDG_DATA_HOME: join(profile, 'data'),
    XDG_CACHE_HOME: join(profile, 'cache'),
    XDG_CONFIG_HOME: join(profile, 'config'),
    // The virtual screen has no GPU, so WebKit draws with GL on Mesa's llvmpipe, from several
    // threads at once. On a busy machine that crashed the web process in swrast_dri.so: four
    // crashes, all at one place, in Skia's painting workers, the compositor and the main thread.
    // The driver then answered "Could not parse script result", an empty error, or "session
    // deleted because of page crash or hang". Here the web view paints on the CPU, without the
    // painting workers' GL, and still composites as on a user's desktop.
    WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1',
    ...env,
  };
  delete driverEnv.WAYLAND_DISPLAY;
  const driver = startGroup('WebKitWebDriver', [`--port=${port}`], { env: driverEnv, stdio: ['ignore', 'ignore', 'pipe'] });
  let driverLog = '';
  driver.stderr.on('data', (chunk) => {
    driverLog = (driverLog + chunk).slice(-20000);
  });
  const base = `http://127.0.0.1:${port}`;

  async function call(method, path, body) {
    const response = await fetch(base + path, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    const parsed = text ? JSON.parse(text) : {};
    if (!response.ok) throw new WebDriverError(method, path, response.status, parsed.value);
    return parsed.value;
  }

  const deadline = Date.now() + 15000;
  for (;;) {
    try {
      await call('GET', '/status');
      break;
    } catch (err) {
      if (Date.now() > deadline) {
        await endGroup(driver);
        await endGroup(xvfb);
        throw new Error(`WebKitWebDriver did not come up: ${err.message}\n${driverLog}`);
      }
      await sleep(100);
    }
  }

  const sessions = [];
  return {
    display,
    log: () => driverLog,
    async startSession(binary) {
      const created = await call('POST', '/session', {
        capabilities: {
          alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } },
        },
      });
      const session = new AppSession(call, `/session/${created.sessionId}`);
      sessions.push(session);
      await session.waitFor(() =>
        session.execute("return document.readyState === 'complete' && !!window.__TARVO_SHELL__;"),
      { timeout: 30000, what: 'the page and the shell interface' });
      if (!(await session.execute('return Array.isArray(window.__TARVO_E2E_PAGE_ERRORS__);'))) {
        throw new Error(`${binary} has no page-error collector: is it the test build tarvo_e2e?`);
      }
      await session.assertNoPageErrors('while the page loaded');
      return session;
    },
    async stop() {
      for (const session of sessions) {
        await session.close().catch(() => {});
      }
      await endGroup(driver);
      await endGroup(xvfb);
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The records of a JSON-lines log that the test build or a helper appends to; none while the
// file is missing.
export const jsonLines = (path) =>
  existsSync(path)
    ? readFileSync(path, 'utf8')
        .split('\n')
        .filter(Boolean)
        .map((line) => JSON.parse(line))
    : [];

export const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');

// The build folder as the scripts take it: TARVO_BUILD_DIR, absolute or relative to the
// checkout, else build/.
export function buildDir(env = process.env) {
  return resolve(REPO, env.TARVO_BUILD_DIR || 'build');
}

// The program comes from TARVO_E2E_APP, else <build folder>/tests/app/tarvo_e2e.
export function testAppPath(env = process.env) {
  return env.TARVO_E2E_APP || join(buildDir(env), 'tests/app/tarvo_e2e');
}

export const TEST_APP = testAppPath();

export function assertTestAppBuilt() {
  assert.ok(existsSync(TEST_APP), `the test build is missing: ${TEST_APP} (build the target tarvo_e2e)`);
}

// The test build on a desktop of its own, its outputs in a new temporary profile; both go when
// the test `t` ends.
export async function startTestApp(t, { homePrefix, width = 1440, height = 900 }) {
  assertTestAppBuilt();
  const home = mkdtempSync(join(tmpdir(), homePrefix));
  const desktop = await startDesktop({ width, height, env: { USERPROFILE: home } });
  t.after(async () => {
    await desktop.stop();
    rmSync(home, { recursive: true, force: true });
  });
  return desktop.startSession(TEST_APP);
}

export class AppSession {
  constructor(call, prefix) {
    this.call = call;
    this.prefix = prefix;
    this.lastClick = 0;
    this.expectedConsole = [];
  }

  request(method, path, body) {
    return this.call(method, this.prefix + path, body);
  }

  close() {
    return this.call('DELETE', this.prefix);
  }

  // A script body; `arguments` holds args, elements come back as element references.
  execute(script, ...args) {
    return this.request('POST', '/execute/sync', { script, args });
  }

  // How long an asynchronous script may take before the driver gives up on it.
  setScriptTimeout(ms) {
    return this.request('POST', '/timeouts', { script: Math.ceil(ms) });
  }

  // Everything the collector has seen in the current document, as texts.
  pageErrors() {
    return this.execute('return window.__TARVO_E2E_PAGE_ERRORS__.slice();');
  }

  // The lines the page logged with console.error in the current document.
  async consoleErrors() {
    return (await this.pageErrors()).filter((t) => t.startsWith(CONSOLE_KIND)).map((t) => t.slice(CONSOLE_KIND.length));
  }

  // One more console line that the test is about to cause: a text is the whole line, a RegExp
  // a pattern for it.
  expectConsoleError(expected) {
    this.expectedConsole.push(expected);
  }

  // Of the collected texts, those that are faults here.
  unexpected(collected) {
    return unexpectedErrors(collected, this.expectedConsole);
  }

  async assertNoPageErrors(where) {
    const errors = this.unexpected(await this.pageErrors());
    if (errors.length > 0) throw new PageErrors(errors, where);
  }

  // The body ends by calling done(value).
  executeAsync(script, ...args) {
    return this.request('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];\n${script}`,
      args,
    });
  }

  async find(css) {
    return this.request('POST', '/element', { using: 'css selector', value: css });
  }

  async findAll(css) {
    return this.request('POST', '/elements', { using: 'css selector', value: css });
  }

  // At a person's pace: the page swallows every click that comes within 450 ms of a press it
  // acted on, so two clicks are never closer than that here.
  async click(elementOrCss) {
    const el = typeof elementOrCss === 'string' ? await this.find(elementOrCss) : elementOrCss;
    const wait = this.lastClick + CLICK_GAP_MS - Date.now();
    if (wait > 0) await sleep(wait);
    try {
      await this.request('POST', `/element/${el[ELEMENT_KEY]}/click`, {});
    } catch (err) {
      if (err.error !== 'element click intercepted') throw err;
      const over = await this.execute(
        `const r = arguments[0].getBoundingClientRect();
         const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
         return top ? top.outerHTML.slice(0, 200) : null;`,
        el,
      );
      throw new Error(`${err.message} by ${over}`);
    }
    this.lastClick = Date.now();
  }

  // Types the text key by key; a line feed is a press of Enter.
  async type(elementOrCss, text) {
    const el = typeof elementOrCss === 'string' ? await this.find(elementOrCss) : elementOrCss;
    await this.request('POST', `/element/${el[ELEMENT_KEY]}/value`, { text: text.replaceAll('\n', ENTER_KEY) });
  }

  async displayed(css) {
    const el = await this.find(css);
    return this.request('GET', `/element/${el[ELEMENT_KEY]}/displayed`);
  }

  windowRect() {
    return this.request('GET', '/window/rect');
  }

  setWindowRect(rect) {
    return this.request('POST', '/window/rect', rect);
  }

  async screenshot() {
    return Buffer.from(await this.request('GET', '/screenshot'), 'base64');
  }

  // Polls fn until it gives a truthy value, which it returns. It gives up once `timeout` has
  // passed and it has looked MIN_LOOKS times (see there).
  async waitFor(fn, { timeout = 10000, interval = 100, what = 'a condition' } = {}) {
    const deadline = Date.now() + timeout;
    let last;
    let looks = 0;
    for (;;) {
      try {
        looks += 1;
        const value = await fn();
        if (value) return value;
        last = value;
      } catch (err) {
        if (err instanceof PageErrors) throw err;
        last = err;
      }
      if (Date.now() > deadline && looks >= MIN_LOOKS) {
        throw new Error(
          `timed out after ${timeout} ms and ${looks} looks waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`,
        );
      }
      await sleep(interval);
    }
  }
}

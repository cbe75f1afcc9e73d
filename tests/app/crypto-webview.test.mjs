// The text crypto module inside the web view users run: the test build of tarvo on a virtual
// screen, the module loaded by the page itself from the program's own scheme, and every shared
// scenario run there with WebKit's crypto, checked here against Node's crypto.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { buildFixtures, expectedOutcomes, nodeOpen, runCryptoScenarios } from '../web/crypto-scenarios.mjs';
import { startTestApp } from './desktop.mjs';

// What WebKitGTK gives for its own errors in the crypto scenarios. Unlike Node and Chromium it
// cannot derive a key from an empty password: the import of the empty key material succeeds,
// the PBKDF2 derivation then fails with an OperationError. The flows of tarvo-app.test.mjs show
// that the page refuses to go on without a password.
const WEBKIT_ENGINE = {
  rangeMessage: 'Out of bounds access',
  badBase64Message: 'The string contains invalid characters.',
  zeroCountMessage: 'The operation failed for an operation-specific reason',
  emptyPasswordMessage: 'The operation failed for an operation-specific reason',
};

// The whole suite does the work of about twenty derivations at the writer's count; the driver
// waits for it as long as two hundred of the derivation measured just before, and never less
// than its usual half minute.
const SCRIPT_BUDGET_DERIVATIONS = 200;
const SCRIPT_BUDGET_FLOOR_MS = 30_000;

test('the crypto scenarios in the program web view, with WebKit crypto', async (t) => {
  const app = await startTestApp(t, { homePrefix: 'tarvo-e2e-crypto-' });

  // The module as the page loads it, and one derivation at the writer's count as the baseline.
  const load = await app.executeAsync(`
    const first = getCryptoCore();
    const second = getCryptoCore(); // while the first import is still loading
    first
      .then(async (m) => {
        const direct = await import('./src/core/tarvo-crypto-core.mjs?v=1.0.0');
        const started = performance.now();
        await m.deriveAesKey('baseline', new Uint8Array(16));
        done({
          page: location.href,
          shared: first === second && getCryptoCore() === first,
          sameModule: direct === m,
          deriveMs: performance.now() - started,
        });
      })
      .catch((e) => done({ failed: String(e && e.stack || e) }));`);
  assert.deepEqual(
    { ...load, deriveMs: typeof load.deriveMs },
    { page: 'tarvo://localhost/index.html', shared: true, sameModule: true, deriveMs: 'number' },
    'the page loads the module once, from its own address with the version as cache key',
  );
  await app.setScriptTimeout(Math.max(SCRIPT_BUDGET_FLOOR_MS, SCRIPT_BUDGET_DERIVATIONS * load.deriveMs));

  const fx = buildFixtures();
  const started = Date.now();
  const results = await app.executeAsync(
    `const fx = arguments[0];
     getCryptoCore()
       .then((m) => (${runCryptoScenarios.toString()})(m, fx))
       .then(done, (e) => done({ failed: String(e && e.stack || e) }));`,
    fx,
  );
  t.diagnostic(`one derivation ${Math.round(load.deriveMs)} ms, the whole suite ${Date.now() - started} ms in the web view`);
  assert.equal(results.failed, undefined, 'the scenario runner completes');
  for (const [name, expected] of Object.entries(expectedOutcomes(fx, WEBKIT_ENGINE))) {
    await t.test(name, () => assert.deepEqual(results[name], expected));
  }
  await t.test('texts sealed in the web view open with Node crypto', () => {
    assert.equal(results.sealedByPage.length, fx.roundTrips.length - 1, 'all but the empty password sealed');
    for (const { password, message, text } of results.sealedByPage) {
      assert.deepEqual(nodeOpen(password, text), {
        message,
        iterations: 300000,
        packetLength: 56 + Buffer.byteLength(message, 'utf8'),
      });
    }
  });
  await app.assertNoPageErrors('during the crypto scenarios');
});

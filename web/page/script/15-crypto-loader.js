// The text crypto module loads on first use, with one import for the page's whole life. A
// failed load stays failed: every later caller gets the same rejection and nothing retries.

let cryptoCorePromise = null;

function getCryptoCore() {
  if (!cryptoCorePromise) cryptoCorePromise = import(`./src/core/tarvo-crypto-core.mjs?v=${APP_VERSION}`);
  return cryptoCorePromise;
}

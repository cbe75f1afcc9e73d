// Node 18 keeps its web crypto interface at require('node:crypto').webcrypto and gives no
// global one by default; from Node 19 on it is globalThis.crypto. The page's module looks for
// the global, as it does in a browser, so the Node-side tests put it there when it is absent.
import { webcrypto } from 'node:crypto';

if (!globalThis.crypto) {
  Object.defineProperty(globalThis, 'crypto', { value: webcrypto, configurable: true, writable: true, enumerable: true });
}

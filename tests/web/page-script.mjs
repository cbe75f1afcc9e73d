// Loads the page foundation's script files (helpers, text tables, lookups) into a Node vm
// context, with just enough of a document for the lookups: the two language selects.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';

const SCRIPT_DIR = new URL('../../web/page/script/', import.meta.url).pathname;

export const FOUNDATION_FILES = readdirSync(SCRIPT_DIR)
  .filter((name) => /^[12]\d-.*\.js$/.test(name))
  .sort();

// header / start: initial values of the header select and the step-1 select, or null for a
// page without that select.
export function loadFoundation({ header = 'en', start = 'en' } = {}) {
  const selects = {
    header: header === null ? null : { className: 'lang-select', value: header },
    start: start === null ? null : { className: 'start-lang-select', value: start },
  };
  const document = {
    querySelector: (sel) => (sel === '.lang-select' ? selects.header : sel === '.start-lang-select' ? selects.start : null),
    querySelectorAll: () => [selects.header, selects.start].filter(Boolean),
    getElementById: () => null,
  };
  const context = vm.createContext({ document, btoa, atob, TextEncoder, TextDecoder, APP_VERSION: '1.0.0' });
  context.window = context;
  for (const name of FOUNDATION_FILES) {
    vm.runInContext(readFileSync(join(SCRIPT_DIR, name), 'utf8'), context, { filename: name });
  }
  // Script-wide constants are not properties of the global object; read them by evaluation.
  const get = (expression) => vm.runInContext(expression, context);
  const call = (name, ...args) => {
    context.__callArgs = args;
    return get(`${name}(...__callArgs)`);
  };
  return { context, selects, get, call };
}

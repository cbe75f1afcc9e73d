// The served page as the assembler builds it from the sources of every page part.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { STYLE_NONCE_PLACEHOLDER } from '../../tools/assemble-page.mjs';

const tool = new URL('../../tools/assemble-page.mjs', import.meta.url).pathname;

test('one style element with the nonce placeholder, one inline script, modules beside it', () => {
  const out = mkdtempSync(join(tmpdir(), 'tarvo-assemble-'));
  try {
    execFileSync(process.execPath, [tool, out]);
    const html = readFileSync(join(out, 'index.html'), 'utf8');
    assert.match(html, /^<!DOCTYPE html>\n<html lang="en">\n<head>\n/);
    assert.equal(html.match(/<style\b/g).length, 1);
    assert.equal(html.split(STYLE_NONCE_PLACEHOLDER).length, 2, 'the placeholder appears once');
    assert.ok(html.includes(`<style nonce="${STYLE_NONCE_PLACEHOLDER}">`));
    const scripts = [...html.matchAll(/<script(\s[^>]*)?>/g)];
    assert.deepEqual(scripts.map((m) => m[1] ?? ''), [''], 'one inline script without attributes');
    assert.ok(html.indexOf('</style>') < html.indexOf('<body>'));
    assert.ok(html.trimEnd().endsWith('</script>\n</body>\n</html>'));
    assert.ok(existsSync(join(out, 'src', 'core', 'tarvo-crypto-core.mjs')));
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
});

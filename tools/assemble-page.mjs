#!/usr/bin/env node
// Assembles the served page from its sources and copies the served files beside it.
//   node tools/assemble-page.mjs <out-dir>
// web/page/head.html             head elements before the style sheet
// web/page/styles/*.css          the one style element, files in name order
// web/page/body/*.html           the body markup, files in name order
// web/page/script/*.js           the one inline classic script, files in name order
// web/src/**, web/assets/**      served as they are
import { cpSync, existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const STYLE_NONCE_PLACEHOLDER = '__TARVO_STYLE_NONCE__';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'web');

function concatFolder(folder, extension) {
  const dir = join(root, 'page', folder);
  if (!existsSync(dir)) return '';
  return readdirSync(dir)
    .filter((name) => name.endsWith(extension))
    .sort()
    .map((name) => readFileSync(join(dir, name), 'utf8').replace(/\r\n/g, '\n').replace(/\n+$/, ''))
    .join('\n');
}

export function assemblePage() {
  const head = readFileSync(join(root, 'page', 'head.html'), 'utf8').replace(/\n+$/, '');
  const styles = concatFolder('styles', '.css');
  const body = concatFolder('body', '.html');
  const script = concatFolder('script', '.js');
  if (script.includes('</script')) throw new Error('the page script must not contain "</script"');
  // The shell puts a fresh nonce in place of every occurrence when it serves the page; one
  // inside the script would change the script's text and so its hash, and the page would not run.
  for (const [part, text] of [['head', head], ['styles', styles], ['body', body], ['script', script]]) {
    if (text.includes(STYLE_NONCE_PLACEHOLDER)) throw new Error(`the page ${part} must not contain ${STYLE_NONCE_PLACEHOLDER}`);
  }
  return [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    head,
    `<style nonce="${STYLE_NONCE_PLACEHOLDER}">`,
    styles,
    '</style>',
    '</head>',
    '<body>',
    body,
    `<script>\n${script}\n</script>`,
    '</body>',
    '</html>',
    '',
  ].join('\n');
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const out = process.argv[2];
  if (!out) {
    console.error('usage: assemble-page.mjs <out-dir>');
    process.exit(2);
  }
  mkdirSync(out, { recursive: true });
  writeFileSync(join(out, 'index.html'), assemblePage());
  for (const sub of ['src', 'assets']) {
    const from = join(root, sub);
    if (existsSync(from)) cpSync(from, join(out, sub), { recursive: true });
  }
}

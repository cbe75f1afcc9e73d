#!/usr/bin/env node
// Writes the package's copyright file in Debian's machine-readable format. Its terms are the
// Terms of Use as the page shows them in English, taken from the page's own document, so the
// package never states other terms than the program does.
//   node packaging/copyright.mjs <out-file> <copyright line> <contact>
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const [out, holder, contact] = process.argv.slice(2);
if (!out || !holder || !contact) {
  console.error('usage: copyright.mjs <out-file> <copyright line> <contact>');
  process.exit(2);
}

const source = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'web', 'page', 'script', '40-documents-en.js');
// The document file only declares its table; its value is the script's last expression here.
const terms = vm.runInNewContext(`${readFileSync(source, 'utf8')}\n;guideDocsEn.terms`, {}, { filename: source });
if (!terms || typeof terms.intro !== 'string' || !Array.isArray(terms.sections) || !terms.sections.length) {
  console.error(`copyright.mjs: no terms of use found in ${source}`);
  process.exit(1);
}

// A paragraph as continuation lines of a field: wrapped before 80 columns, one leading space.
function wrap(text) {
  const lines = [];
  let line = '';
  for (const word of text.split(/\s+/).filter(Boolean)) {
    if (line && line.length + 1 + word.length > 78) {
      lines.push(` ${line}`);
      line = word;
    } else {
      line = line ? `${line} ${word}` : word;
    }
  }
  if (line) lines.push(` ${line}`);
  return lines;
}

const paragraphs = [terms.title, terms.intro, ...terms.sections.flatMap(([title, body]) => [title, body])];
const license = paragraphs.map(wrap).flatMap((lines, i) => (i ? [' .', ...lines] : lines));

const text = [
  'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/',
  'Upstream-Name: Tarvo',
  `Upstream-Contact: ${contact}`,
  'Comment: The program asks for the acceptance of these terms at its first start',
  ' and shows them, with its privacy policy, in its menu, in English and in',
  ' translations; English is the authoritative language.',
  '',
  'Files: *',
  `Copyright: ${holder}`,
  'License: Tarvo-Terms-of-Use',
  ...license,
  '',
].join('\n');
writeFileSync(out, text);

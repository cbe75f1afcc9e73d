// The two text tables in every language, and the lookups over them.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { loadFoundation } from './page-script.mjs';

const LANGS = ['en', 'rs', 'de', 'fr', 'it', 'es', 'pt', 'ru', 'tr', 'el', 'ar', 'hi', 'zh', 'ja', 'ko', 'nl', 'pl'];
const MESSAGE_KEYS = [
  'auth_required', 'error', 'ok', 'yes', 'no', 'terminate', 'session_cleaned', 'panic_cleared',
  'err_crypto_unavailable', 'err_unsupported_text_format', 'err_unsupported_file_format',
  'err_invalid_tarvo_format', 'err_old_file_format', 'err_invalid_file_payload', 'err_invalid_file_metadata',
  'err_decrypt_failed', 'memory_guard_process', 'large_file_mode_pending', 'saved_one', 'download_summary',
  'report_saved', 'report_share_prompt', 'report_shared', 'share_unavailable', 'share_failed',
  'share_downloaded', 'ram_limit', 'memory_guard_file', 'voice_unavailable', 'voice_failed',
];
const UI_KEYS = [
  'authorize', 'ph_pass', 'offline_line1', 'offline_line2', 'select_mode', 'lock_mode', 'lock_brief',
  'unlock_mode', 'unlock_brief', 'lock_data', 'unlock_data', 'new_session', 'lock_app', 'help', 'reset_sys',
  'input_area', 'ph_msg', 'paste', 'copy', 'share', 'attach_files', 'take_photo', 'record_video', 'back',
  'output_title', 'output_files', 'no_files_selected', 'loader_msg', 'file_share', 'delete', 'ram_select',
  'ui_guard', 'process_complete', 'process_complete_count', 'open_report', 'downloadAll', 'add_files',
  'execute', 'gen_report', 'save', 'unlimited', 'share_report', 'ui_short', 'copied', 'copy_all', 'save_all',
];

const { get } = loadFoundation();
const tables = { messages: JSON.parse(JSON.stringify(get('messages'))), i18n: JSON.parse(JSON.stringify(get('window.i18n'))) };
const placeholders = (text) => (text.match(/\{[^{}]*\}/g) || []).sort();

test('the language list, in menu order', () => {
  const list = JSON.parse(JSON.stringify(get('desktopLangs')));
  assert.deepEqual(list.map((l) => l.code), LANGS);
  assert.deepEqual(list.map((l) => l.label), [
    'English', 'Ex-Yu', 'Deutsch', 'Francais', 'Italiano', 'Espanol', 'Portugues', 'Russkiy', 'Turkce',
    'Ellinika', 'Arabic', 'Hindi', 'Chinese', 'Japanese', 'Korean', 'Nederlands', 'Polski',
  ]);
  assert.deepEqual(list.map((l) => l.short), LANGS.map((c) => (c === 'rs' ? 'YU' : c.toUpperCase())));
});

for (const [name, keys] of [['messages', MESSAGE_KEYS], ['i18n', UI_KEYS]]) {
  describe(`${name} table`, () => {
    const table = tables[name];
    test('holds the 17 languages in menu order', () => {
      assert.deepEqual(Object.keys(table), LANGS);
    });
    test('English holds exactly its keys', () => {
      assert.deepEqual(Object.keys(table.en).sort(), [...keys].sort());
    });
    for (const lang of LANGS) {
      test(`${lang}: every key, non-empty, with the English placeholders and line breaks`, () => {
        assert.deepEqual(Object.keys(table[lang]).sort(), Object.keys(table.en).sort());
        for (const key of keys) {
          const text = table[lang][key];
          assert.equal(typeof text, 'string', key);
          assert.notEqual(text.trim(), '', key);
          assert.equal(text, text.trim(), `${key}: no blanks around`);
          assert.deepEqual(placeholders(text), placeholders(table.en[key]), `${key}: placeholders`);
          assert.equal(text.split('\n').length, table.en[key].split('\n').length, `${key}: line breaks`);
          assert.doesNotMatch(text.replace(/\{[^{}]*\}/g, ''), /[{}]/, `${key}: stray brace`);
        }
      });
    }
    test('longer texts are translated in every other language', () => {
      const untranslated = [];
      for (const lang of LANGS.slice(1)) {
        for (const key of keys) {
          if (table.en[key].length > 16 && table[lang][key] === table.en[key]) untranslated.push(`${lang}.${key}`);
        }
      }
      assert.deepEqual(untranslated, []);
    });
  });
}

test('rows whose texts are fixed', () => {
  const { messages, i18n } = tables;
  assert.deepEqual([messages.rs.error, messages.de.error, messages.ar.error], ['Greška: {detail}', 'Fehler: {detail}', 'خطأ: {detail}']);
  assert.equal(messages.en.download_summary, 'Saved {count} item(s):\n{files}');
  assert.equal(messages.de.download_summary, '{count} Element(e) gespeichert:\n{files}');
  assert.deepEqual(
    Object.fromEntries(LANGS.map((l) => [l, messages[l].ok])),
    Object.fromEntries(LANGS.map((l) => [l, l === 'rs' ? 'U REDU' : l === 'ar' ? 'موافق' : 'OK'])),
  );
  assert.deepEqual(LANGS.map((l) => i18n[l].ui_short), LANGS.map(() => 'UI'));
  assert.deepEqual([i18n.rs.ram_select, i18n.rs.ui_guard], ['UI MEMORY GUARD', 'UI GUARD']);
  assert.deepEqual([i18n.en.ram_select, i18n.en.ui_guard], ['UI MEMORY GUARD', 'UI GUARD']);
  assert.deepEqual([i18n.de.ram_select, i18n.de.ui_guard], ['UI-SPEICHERSCHUTZ', 'UI-SCHUTZ']);
  assert.equal(messages.en.err_decrypt_failed, 'Wrong password or damaged encrypted data.');
  assert.equal(i18n.en.process_complete_count, 'Process complete. Files: {count}.');
});

test('no interface key equals a language code', () => {
  assert.deepEqual(UI_KEYS.filter((k) => LANGS.includes(k)), []);
});

describe('trMsg and uiText', () => {
  const cases = [
    ['error in German', 'de', () => ['trMsg', 'error', { detail: 'x' }], 'Fehler: x'],
    ['saved_one in English', 'en', () => ['trMsg', 'saved_one', { file: 'a.txt' }], 'Saved: a.txt.'],
    ['no values keep the placeholder', 'en', () => ['trMsg', 'saved_one'], 'Saved: {file}.'],
    ['a value with replacement patterns', 'en', () => ['trMsg', 'error', { detail: "$& $1 $$ $` $'" }], "Error: $& $1 $$ $` $'"],
    ['a value holding a placeholder', 'en', () => ['trMsg', 'memory_guard_process', { required: '{limit}', limit: '2 GB' }],
      'This session cannot start safely. Needed: {limit}. Limit: 2 GB. Remove files or choose a smaller job.'],
    ['a value holding braces', 'de', () => ['trMsg', 'saved_one', { file: '{a}}{' }], 'Gespeichert: {a}}{.'],
    ['several placeholders, line break kept', 'de', () => ['trMsg', 'download_summary', { files: 'a\nb', count: 2 }],
      '2 Element(e) gespeichert:\na\nb'],
    ['a value that is no text', 'en', () => ['trMsg', 'ram_limit', { limit: 1024 }], 'RAM limit exceeded. Limit: 1024 MB.'],
    ['an unknown map entry changes nothing', 'en', () => ['trMsg', 'ok', { detail: 'x' }], 'OK'],
    ['an unknown message key', 'de', () => ['trMsg', 'no_such_key'], 'no_such_key'],
    ['an unknown interface key', 'de', () => ['uiText', 'no_such_key'], 'no_such_key'],
    ['a key naming an object property', 'en', () => ['trMsg', 'constructor'], 'constructor'],
    ['an interface key naming an object property', 'en', () => ['uiText', 'toString'], 'toString'],
    ['a language without a table', 'xx', () => ['trMsg', 'error', { detail: 'y' }], 'Error: y'],
    ['a language named like an object property', 'constructor', () => ['uiText', 'back'], 'Back'],
    ['an interface text in Arabic', 'ar', () => ['uiText', 'ph_pass'], 'كلمة المرور'],
    ['an interface text with its placeholder left', 'ja', () => ['uiText', 'process_complete_count'], '処理が完了しました。ファイル数: {count}。'],
  ];
  for (const [label, lang, call, expected] of cases) {
    test(`${label} (${lang})`, () => {
      const [fn, ...args] = call();
      assert.equal(loadFoundation({ header: lang, start: lang }).call(fn, ...args), expected);
    });
  }

  test('an empty entry falls back to English, a missing table to an empty one', () => {
    const f = loadFoundation({ header: 'de', start: 'de' });
    f.get('messages.de.ok = ""; window.i18n.de.back = "";');
    assert.equal(f.call('trMsg', 'ok'), 'OK');
    assert.equal(f.call('uiText', 'back'), 'Back');
    assert.equal(f.call('uiText', 'copy'), 'Kopieren');
    f.get('delete window.i18n;');
    assert.equal(f.call('uiText', 'copy'), 'copy');
  });
});

describe('current language', () => {
  const cases = [
    ['the header select comes first', { header: 'de', start: 'fr' }, 'de', ['de', 'de']],
    ['then the step-1 select', { header: '', start: 'fr' }, 'fr', ['fr', 'fr']],
    ['English when both are empty', { header: '', start: '' }, 'en', ['en', 'en']],
    ['English without any select', { header: null, start: null }, 'en', [null, null]],
    ['a page with only the step-1 select', { header: null, start: 'pl' }, 'pl', [null, 'pl']],
  ];
  for (const [label, selects, expected, after] of cases) {
    test(label, () => {
      const f = loadFoundation(selects);
      assert.equal(f.get('currentLang()'), expected);
      assert.deepEqual([f.selects.header?.value ?? null, f.selects.start?.value ?? null], after);
    });
  }

  test('a given code wins and is written into both selects', () => {
    const f = loadFoundation({ header: 'de', start: 'fr' });
    assert.equal(f.get('syncLanguageSelects("ja")'), 'ja');
    assert.deepEqual([f.selects.header.value, f.selects.start.value], ['ja', 'ja']);
    assert.equal(f.get('syncLanguageSelects("")'), 'ja');
    assert.equal(f.get('trMsg("yes")'), 'はい');
  });
});

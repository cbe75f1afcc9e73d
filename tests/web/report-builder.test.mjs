// The session report, byte for byte. The expected texts are typed out line by
// line; they are not produced by any of the module's own functions.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { buildReport, formatBytes, normalizeAuditEntry } from '../../web/src/core/report-builder.mjs';

const RULE = '============================================================';
const DASH = '------------------------------------------------------------';

// Sections that read the same in every report.
const CRYPTOGRAPHY = `
${DASH}
CRYPTOGRAPHY
${DASH}

Cipher             : AES-256-GCM
KDF                : PBKDF2-SHA256
Iterations         : 300000

Text Format        : TARVO-TEXT-V1
File Format        : TARVO-FILE-V3

Authentication     : AES-GCM
Integrity          : VERIFIED
`;

const SECURITY_AND_PRIVACY = `
${DASH}
SECURITY VERIFICATION
${DASH}

Password Stored    : NO
PIN Included       : NO

Plaintext Included : NO
File Contents      : NO

Keys Exported      : NO
Salt Exposed       : NO
IV / Nonce         : NO

Raw Payload        : NO

Panic Lock         : YES

${DASH}
PRIVACY SUMMARY
${DASH}

This report does NOT contain:

 - Passwords
 - PINs
 - Plaintext messages
 - File contents
 - Encryption keys
 - Salt values
 - IV / Nonce values
 - Raw encrypted payload

${DASH}
REPORT SUMMARY
${DASH}
`;

const TITLE = `${RULE}
                 TARVO VEXO SECURITY REPORT
${RULE}
`;

const CLOSING = `${RULE}
             End of TARVO VEXO SECURITY REPORT
${RULE}
`;

const DESKTOP_DEVICE = { label: 'DEVICE MID', memoryGb: 8, cores: 4 };

describe('buildReport', () => {
  test('empty session: no mode, no text, no files, no audit entries', () => {
    const text = buildReport({
      mode: '',
      appVersion: '1.0.0',
      language: 'en',
      platform: 'Desktop Browser',
      deviceProfile: { label: 'DEVICE', memoryGb: 4, cores: 4 },
      inputFiles: [],
      outputFiles: [],
      textProcessed: false,
      batchMode: false,
      algoTime: '0s',
      ramLimitBytes: 2048 * 1024 * 1024,
      auditLog: [],
      generatedAt: new Date(Date.UTC(2026, 0, 1, 0, 0, 0, 0)),
    });
    const expected = `${TITLE}
Classification     : Local Security Report
Status             : EMPTY
Generated          : 2026-01-01 00:00:00 UTC

${DASH}
SESSION
${DASH}

Application        : Tarvo Desktop
Version            : 1.0.0
Language           : en

Session ID         : TARVO-MJUOHS00

Platform           : Desktop Browser
Memory             : 4 GB
CPU                : 4 cores
Device Profile     : DEVICE

${DASH}
OPERATION
${DASH}

Operation          : UNKNOWN

Text               : NO
Files              : NO
Batch Mode         : NO

Result             : EMPTY
Output Ready       : NO
${CRYPTOGRAPHY}
${DASH}
PROCESSING
${DASH}

Input Files        : 0
Output Files       : 0

Input Size         : 0 B
Output Size        : 0 B

Elapsed Time       : 0s

RAM Limit          : 2048.0 MB

${DASH}
FILES PROCESSED
${DASH}

No files processed.
AUDIT TRAIL
${DASH}

No audit entries.
${SECURITY_AND_PRIVACY}
Operation          : EMPTY

Objects Processed

    Text        : NO
    Files       : 0

Session ID         : TARVO-MJUOHS00

${CLOSING}`;
    assert.equal(text, expected);
  });

  test('LOCK run with a message and two files', () => {
    const text = buildReport({
      mode: 'encrypt',
      appVersion: '1.0.0',
      language: 'de',
      platform: 'Desktop Browser',
      deviceProfile: DESKTOP_DEVICE,
      inputFiles: [
        { name: 'report.pdf', type: 'application/pdf', size: 12345678, token: 'desktop_file_1', nativeLarge: true },
        { name: 'photo.jpg', type: 'image/jpeg', size: 1024, token: 'desktop_file_2', nativeLarge: true },
      ],
      outputFiles: [
        { name: 'enc_report_v3.txt', type: 'text/plain', size: 12345678, nativeSaved: true },
        { name: 'enc_photo_v3.txt', type: 'text/plain', size: 1024, nativeSaved: true },
      ],
      textProcessed: true,
      batchMode: true,
      algoTime: '3.27s',
      ramLimitBytes: 4096 * 1024 * 1024,
      auditLog: [
        '[14:03:27] MSG_LOCKED',
        '[9:05:01] FILE_LOCKED: enc_report_v3.txt',
        '  [2:03:31 PM] FILE_LOCKED: enc_photo_v3.txt  ',
      ],
      generatedAt: new Date(Date.UTC(2026, 2, 5, 7, 8, 9, 123)),
    });
    const expected = `${TITLE}
Classification     : Local Security Report
Status             : SUCCESS
Generated          : 2026-03-05 07:08:09 UTC

${DASH}
SESSION
${DASH}

Application        : Tarvo Desktop
Version            : 1.0.0
Language           : de

Session ID         : TARVO-MMD4J1UR

Platform           : Desktop Browser
Memory             : 8 GB
CPU                : 4 cores
Device Profile     : DEVICE MID

${DASH}
OPERATION
${DASH}

Operation          : ENCRYPT

Text               : YES
Files              : YES
Batch Mode         : YES

Result             : SUCCESS
Output Ready       : YES
${CRYPTOGRAPHY}
${DASH}
PROCESSING
${DASH}

Input Files        : 2
Output Files       : 2

Input Size         : 11.8 MB
Output Size        : 11.8 MB

Elapsed Time       : 3.27s

RAM Limit          : 4096.0 MB

${DASH}
FILES PROCESSED
${DASH}

[1]

Status             : SUCCESS

Input File         : report.pdf
Output File        : enc_report_v3.txt

Input Type         : application/pdf
Output Type        : text/plain

Input Size         : 11.8 MB
Output Size        : 11.8 MB

${DASH}

[2]

Status             : SUCCESS

Input File         : photo.jpg
Output File        : enc_photo_v3.txt

Input Type         : image/jpeg
Output Type        : text/plain

Input Size         : 1.0 KB
Output Size        : 1.0 KB

${DASH}

AUDIT TRAIL
${DASH}

14:03:27  MESSAGE ENCRYPTED

9:05:01   FILE ENCRYPTED
           enc_report_v3.txt

2:03:31 PM  FILE ENCRYPTED
           enc_photo_v3.txt

${SECURITY_AND_PRIVACY}
Operation          : SUCCESS

Objects Processed

    Text        : YES
    Files       : 2

Session ID         : TARVO-MMD4J1UR

${CLOSING}`;
    assert.equal(text, expected);
  });

  test('UNLOCK run stopped after the first of two containers', () => {
    const text = buildReport({
      mode: 'decrypt',
      appVersion: '1.0.0',
      language: 'en',
      platform: 'Desktop Browser',
      // A profile with odd values: half a gigabyte, one core, no label.
      deviceProfile: { label: '', memoryGb: 0.5, cores: 1 },
      inputFiles: [
        { name: 'enc_notes_v3.txt', type: 'text/plain', size: 1280 },
        { name: 'enc_clip_v3.txt', type: '', size: 1023 },
      ],
      outputFiles: [{ name: 'notes.md', type: 'text/markdown', size: 1048575 }],
      textProcessed: false,
      batchMode: true,
      algoTime: '12.05s',
      ramLimitBytes: 1024 * 1024 * 1024,
      auditLog: ['FILE_unlocked:notes.md', 'something else entirely  '],
      generatedAt: new Date(Date.UTC(2025, 10, 30, 23, 59, 59, 999)),
    });
    const expected = `${TITLE}
Classification     : Local Security Report
Status             : SUCCESS
Generated          : 2025-11-30 23:59:59 UTC

${DASH}
SESSION
${DASH}

Application        : Tarvo Desktop
Version            : 1.0.0
Language           : en

Session ID         : TARVO-MIMDUDBZ

Platform           : Desktop Browser
Memory             : 0.5 GB
CPU                : 1 cores
Device Profile     : Device

${DASH}
OPERATION
${DASH}

Operation          : DECRYPT

Text               : NO
Files              : YES
Batch Mode         : YES

Result             : SUCCESS
Output Ready       : YES
${CRYPTOGRAPHY}
${DASH}
PROCESSING
${DASH}

Input Files        : 2
Output Files       : 1

Input Size         : 2.2 KB
Output Size        : 1024.0 KB

Elapsed Time       : 12.05s

RAM Limit          : 1024.0 MB

${DASH}
FILES PROCESSED
${DASH}

[1]

Status             : SUCCESS

Input File         : enc_notes_v3.txt
Output File        : notes.md

Input Type         : text/plain
Output Type        : text/markdown

Input Size         : 1.3 KB
Output Size        : 1024.0 KB

${DASH}

[2]

Status             : NOT GENERATED

Input File         : enc_clip_v3.txt
Output File        : --

Input Type         : --
Output Type        : --

Input Size         : 1023 B
Output Size        : 0 B

${DASH}

AUDIT TRAIL
${DASH}

--:--:--  FILE DECRYPTED
           notes.md

something else entirely

${SECURITY_AND_PRIVACY}
Operation          : SUCCESS

Objects Processed

    Text        : NO
    Files       : 1

Session ID         : TARVO-MIMDUDBZ

${CLOSING}`;
    assert.equal(text, expected);
  });

  test('incomplete options still give a whole report', () => {
    const text = buildReport({
      platform: 'Mobile WebView/Browser',
      inputFiles: [{}],
      outputFiles: [{ name: 'x.txt', size: 'many' }],
      generatedAt: new Date(Date.UTC(2026, 0, 1)),
    });
    const lines = text.split('\n');
    for (const line of [
      'Application        : Tarvo',
      'Memory             : --',
      'CPU                : --',
      'Device Profile     : Device',
      'Operation          : UNKNOWN',
      'Input File         : --',
      'Input Size         : 0 B',
      // A size that is no number makes the size texts unknown, not wrong.
      'Output Size        : --',
      'RAM Limit          : --',
    ]) {
      assert.ok(lines.includes(line), `missing line ${JSON.stringify(line)}`);
    }
    assert.ok(text.endsWith(`${RULE}\n`) && !text.endsWith('\n\n'));
    assert.ok(!text.includes('\r'));
  });
});

describe('report primitives', () => {
  test('sizes', () => {
    const cases = [
      [0, '0 B'],
      [1023, '1023 B'],
      [1024, '1.0 KB'],
      [1280, '1.3 KB'],
      [1048575, '1024.0 KB'],
      [1048576, '1.0 MB'],
      [1572864, '1.5 MB'],
      [2048 * 1048576, '2048.0 MB'],
      [5 * 1024 * 1048576, '5120.0 MB'],
      ['5', '--'],
      [NaN, '--'],
      [Infinity, '--'],
      [undefined, '--'],
    ];
    for (const [bytes, want] of cases) assert.equal(formatBytes(bytes), want, String(bytes));
  });

  test('audit entries', () => {
    const cases = [
      ['[14:03:27] MSG_LOCKED', '14:03:27  MESSAGE ENCRYPTED'],
      ['[14:03:27] msg_unlocked', '14:03:27  MESSAGE DECRYPTED'],
      ['[14:03:27]FILE_LOCKED:report.pdf', '14:03:27  FILE ENCRYPTED\n           report.pdf'],
      ['[1:02:03 AM] FILE_UNLOCKED: a b.txt', '1:02:03 AM  FILE DECRYPTED\n           a b.txt'],
      ['MSG_LOCKED', '--:--:--  MESSAGE ENCRYPTED'],
      // The colon is optional and the detail runs to the end, blank or colon included.
      ['  FILE_UNLOCKED : x  ', '--:--:--  FILE DECRYPTED\n           : x'],
      ['[] MSG_LOCKED', '[] MSG_LOCKED'],
      ['[12:00] MSG_OPENED', '[12:00] MSG_OPENED'],
      ['free text', 'free text'],
    ];
    for (const [entry, want] of cases) assert.equal(normalizeAuditEntry(entry), want, entry);
  });
});

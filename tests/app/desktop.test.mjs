// The app suite's verdict on what the page-error collector saw: which texts are faults once a
// test has said which console lines it causes; where the suite finds the program; and when a
// wait gives up. No window needed.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { AppSession, MIN_LOOKS, REPO, testAppPath, unexpectedErrors } from './desktop.mjs';

const REFUSAL = 'Error: UNLOCK accepts only Tarvo protected text. Choose LOCK for plain text.';

test('only expected console lines are excused, each once; every other kind stays a fault', () => {
  const cases = [
    { name: 'nothing expected', collected: [`console: ${REFUSAL}`], expected: [], left: [`console: ${REFUSAL}`] },
    { name: 'the line expected', collected: [`console: ${REFUSAL}`], expected: [REFUSAL], left: [] },
    { name: 'by a pattern', collected: [`console: ${REFUSAL}`], expected: [/^Error: UNLOCK accepts only/], left: [] },
    {
      name: 'logged twice, expected once',
      collected: [`console: ${REFUSAL}`, `console: ${REFUSAL}`],
      expected: [REFUSAL],
      left: [`console: ${REFUSAL}`],
    },
    {
      name: 'two lines in another order',
      collected: ['console: second', 'console: first'],
      expected: ['first', 'second'],
      left: [],
    },
    {
      name: 'a text is the whole line, not a part of it',
      collected: [`console: ${REFUSAL} And more.`, 'console: Error: UNLOCK'],
      expected: [REFUSAL, 'UNLOCK'],
      left: [`console: ${REFUSAL} And more.`, 'console: Error: UNLOCK'],
    },
    {
      name: 'the same words as a fault of another kind',
      collected: [
        `pageerror: ${REFUSAL} at tarvo://localhost/index.html:1`,
        `unhandledrejection: ${REFUSAL}`,
        'resource: <img> tarvo://localhost/missing.png',
        'csp: script-src-elem blocked (inline) at tarvo://localhost/index.html:12',
      ],
      expected: [REFUSAL, /UNLOCK/, /.*/, /.*/],
      left: [
        `pageerror: ${REFUSAL} at tarvo://localhost/index.html:1`,
        `unhandledrejection: ${REFUSAL}`,
        'resource: <img> tarvo://localhost/missing.png',
        'csp: script-src-elem blocked (inline) at tarvo://localhost/index.html:12',
      ],
    },
    {
      name: 'an expectation used up by its line covers no other',
      collected: ['console: Error: one', 'console: Error: two'],
      expected: [/^Error: /],
      left: ['console: Error: two'],
    },
  ];
  for (const c of cases) assert.deepEqual(unexpectedErrors(c.collected, c.expected), c.left, c.name);
});

test('the program is found in the build folder the scripts use, absolute or relative', () => {
  const cases = [
    { name: 'no build folder set', env: {}, path: join(REPO, 'build/tests/app/tarvo_e2e') },
    { name: 'a relative one', env: { TARVO_BUILD_DIR: 'out/b' }, path: join(REPO, 'out/b/tests/app/tarvo_e2e') },
    { name: 'an absolute one', env: { TARVO_BUILD_DIR: '/srv/tarvo b' }, path: '/srv/tarvo b/tests/app/tarvo_e2e' },
    { name: 'the program named', env: { TARVO_BUILD_DIR: '/srv/b', TARVO_E2E_APP: '/opt/e2e' }, path: '/opt/e2e' },
  ];
  for (const c of cases) assert.equal(testAppPath(c.env), c.path, c.name);
});

test('a wait whose time is up still takes its MIN_LOOKS looks, as on a busy machine', async () => {
  const wait = new AppSession(null, '');
  let looks = 0;
  await assert.rejects(
    wait.waitFor(() => ++looks > MIN_LOOKS, { timeout: 0, interval: 0, what: 'nothing' }),
    new RegExp(`^Error: timed out after 0 ms and ${MIN_LOOKS} looks waiting for nothing`),
  );
  assert.equal(looks, MIN_LOOKS, 'it gives up at the last look');

  looks = 0;
  const seen = await wait.waitFor(() => ++looks === MIN_LOOKS && 'there', { timeout: 0, interval: 0 });
  assert.deepEqual([seen, looks], ['there', MIN_LOOKS], 'what the last look finds counts');
});

// scripts/setup and the Node.js it finds: a copy of the scripts runs in a folder of its own with
// a PATH of only a few real tools and stand-ins for node, npm, dpkg-query, apt-get and sudo, so
// nothing is ever installed, whatever setup does. The stand-ins write each call to a log.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

const REPO = new URL('../..', import.meta.url).pathname;
const REAL_TOOLS = ['bash', 'dirname', 'grep', 'id', 'env', 'cmp', 'cp'];

const script = (path, body) => {
  writeFileSync(path, `#!/bin/bash\n${body}\n`);
  chmodSync(path, 0o755);
};

const fakeNode = (bin, version) => script(join(bin, 'node'), `echo '${version}'`);

// Every Debian package counts as installed except Debian's Node.js; "installing" it puts in a
// node of the given version.
function makeMachine({ node, debianNode = 'v18.19.0' }) {
  const root = mkdtempSync(join(tmpdir(), 'tarvo-setup-'));
  const bin = join(root, 'bin');
  const tree = join(root, 'tree');
  const log = join(root, 'calls.log');
  mkdirSync(bin);
  mkdirSync(tree);
  // No package-lock.json in the copy: setup has no npm ci to run.
  cpSync(join(REPO, 'scripts'), join(tree, 'scripts'), { recursive: true });
  for (const tool of REAL_TOOLS) {
    const real = spawnSync('/bin/bash', ['-c', `command -v ${tool}`], { encoding: 'utf8' }).stdout.trim();
    symlinkSync(real, join(bin, tool));
  }
  const logged = (name) => `echo "${name} $*" >> '${log}'`;
  script(join(bin, 'npm'), logged('npm'));
  script(join(bin, 'dpkg-query'), `${logged('dpkg-query')}\ncase "\${@: -1}" in nodejs|npm) exit 1;; esac\necho 'install ok installed'`);
  script(join(bin, 'sudo'), `${logged('sudo')}\nexec env "$@"`);
  script(
    join(bin, 'apt-get'),
    `${logged('apt-get')}\nif [[ " $* " == *" nodejs "* ]]; then echo "echo '${debianNode}'" > '${bin}/node'; /bin/chmod +x '${bin}/node'; fi`,
  );
  if (node != null) fakeNode(bin, node);
  return {
    root,
    run() {
      const result = spawnSync('/bin/bash', [join(tree, 'scripts', 'setup')], {
        env: { PATH: bin, HOME: root },
        encoding: 'utf8',
      });
      const calls = existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : [];
      // Not run as root, setup goes through sudo, whose stand-in logs itself and then the call.
      const installs = calls.filter((c) => !c.startsWith('dpkg-query ') && !c.startsWith('sudo '));
      return { ...result, calls, installs };
    },
  };
}

test('setup refuses a Node.js older than 18 before it installs anything', async (t) => {
  for (const found of ['v16.20.2', 'v17.9.1', 'v9.11.2', 'v4.0.0', 'node: cannot run', '']) {
    await t.test(found || 'no version printed', () => {
      const machine = makeMachine({ node: found });
      try {
        const run = machine.run();
        assert.equal(run.status, 1, run.stderr);
        assert.match(run.stderr, /Node\.js 18 or later/);
        const shown = found || 'of no known version';
        assert.ok(run.stderr.includes(`is ${shown}.`), `the message names ${shown}: ${run.stderr}`);
        assert.ok(run.stderr.includes(join(machine.root, 'bin', 'node')), 'the message names the node it found');
        assert.deepEqual(run.calls, [], 'nothing was looked up or installed');
      } finally {
        rmSync(machine.root, { recursive: true, force: true });
      }
    });
  }
});

test('setup goes on with Node.js 18 or later, and installs Debian\'s where there is none', async (t) => {
  const cases = [
    { name: 'v18.0.0 found', node: 'v18.0.0', status: 0, installs: [] },
    { name: 'v20.11.1 found', node: 'v20.11.1', status: 0, installs: [] },
    { name: 'v100.1.0 found', node: 'v100.1.0', status: 0, installs: [] },
    {
      name: 'none found: Debian\'s 18',
      node: null,
      status: 0,
      installs: ['apt-get update -qq', 'apt-get install -y -qq --no-install-recommends nodejs npm'],
    },
    {
      name: 'none found: Debian\'s is too old',
      node: null,
      debianNode: 'v12.22.12',
      status: 1,
      message: /Node\.js 18 or later.* is v12\.22\.12\./,
      installs: ['apt-get update -qq', 'apt-get install -y -qq --no-install-recommends nodejs npm'],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const machine = makeMachine(c);
      try {
        const run = machine.run();
        assert.equal(run.status, c.status, run.stderr);
        if (c.message) assert.match(run.stderr, c.message);
        else assert.equal(run.stderr, '');
        assert.deepEqual(run.installs, c.installs);
      } finally {
        rmSync(machine.root, { recursive: true, force: true });
      }
    });
  }
});

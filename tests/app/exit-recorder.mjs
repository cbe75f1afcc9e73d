#!/usr/bin/env node
// Stands in for the program where WebKitWebDriver starts one: runs TARVO_E2E_WRAPPED with the
// same arguments, environment and standard streams, and appends to TARVO_E2E_EXIT_RECORD one
// JSON line with its pid when it has started and one with how it ended, {"code", "signal"},
// which the driver itself never tells.
import { spawn } from 'node:child_process';
import { appendFileSync } from 'node:fs';

const record = (fields) => appendFileSync(process.env.TARVO_E2E_EXIT_RECORD, `${JSON.stringify(fields)}\n`);

const child = spawn(process.env.TARVO_E2E_WRAPPED, process.argv.slice(2), { stdio: 'inherit' });
child.once('spawn', () => record({ pid: child.pid }));
child.once('error', (err) => {
  record({ error: err.message });
  process.exit(127);
});
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
  process.on(signal, () => child.kill(signal));
}
child.once('exit', (code, signal) => {
  record({ code, signal });
  process.exit(code ?? 128);
});

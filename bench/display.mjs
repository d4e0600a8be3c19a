// @ts-check
// What the benchmarks that start Chromium or the host need around them: an X display with a
// session bus, and the built host.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));

/**
 * Without a display, runs the script at `scriptUrl` again under xvfb-run and a session bus of
 * its own, with the same arguments, and exits with its status.
 */
export function ensureDisplay(scriptUrl, screen = '1600x1000x24') {
  if (process.env.DISPLAY) return;
  const run = spawnSync('xvfb-run', ['-a', '-s', `-screen 0 ${screen}`, 'dbus-run-session',
    `--config-file=${join(root, 'platform', 'testing', 'keyring_session.conf')}`, '--', process.execPath,
    fileURLToPath(scriptUrl), ...process.argv.slice(2)], { stdio: 'inherit' });
  process.exit(run.status ?? 1);
}

/**
 * The host executable (QUORVANE_HOST_EXE, or the dev build), put in QUORVANE_HOST_EXE for the
 * host test harness; without it, says `what` is skipped and exits.
 */
export function requireHost(what) {
  const exe = process.env.QUORVANE_HOST_EXE ?? join(root, 'build', 'host', 'quorvane');
  if (!existsSync(exe)) {
    console.log(`${what}: skipped, no host executable at ${exe} (cmake --build --preset dev, or set QUORVANE_HOST_EXE)`);
    process.exit(0);
  }
  process.env.QUORVANE_HOST_EXE = exe;
  return exe;
}

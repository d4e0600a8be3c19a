// @ts-check
// An idle program stays idle: the CPU time of the host's main process (all its threads, not the
// web engine's renderers) while its window is shown and nobody does anything, signed out and
// signed in to the development server, against a bare Qt WebEngine window that loads the same
// web/dist under the same scheme and nothing else (build/bench/bare_webview). Rounds alternate
// between the two. Goal: at most 2 times the bare window's. Run:
// node bench/idle-cpu.bench.mjs [rounds] [seconds]; it starts its own network namespace (for the
// server's port compiled into the page) and X display.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ensureDisplay, requireHost } from './display.mjs';
import { reportRatio } from './ratios.mjs';
import { median } from './stats.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
const rounds = Number(process.argv[2] ?? 3);
const seconds = Number(process.argv[3] ?? 20);
const hostExe = requireHost('Idle CPU');
const bareExe = join(root, 'build', 'bench', 'bare_webview');
if (!existsSync(bareExe)) {
  console.log(`Idle CPU: skipped, no bare window at ${bareExe} (cmake --build --preset dev)`);
  process.exit(0);
}
if (!process.env.QUORVANE_ISOLATED) {
  const run = spawnSync('sh', [join(root, 'tests', 'host', 'isolated.sh'), process.execPath, fileURLToPath(import.meta.url),
    ...process.argv.slice(2)], { stdio: 'inherit' });
  process.exit(run.status ?? 1);
}
ensureDisplay(import.meta.url);

const h = await import('../tests/host/harness.mjs');

/** CPU time of every thread of process `pid` so far, in seconds (the scheduler's nanoseconds). */
function cpuSeconds(pid) {
  let total = 0;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      total += Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]) / 1e9;
    } catch {
      // the thread ended meanwhile
    }
  }
  return total;
}

let users = 0;

/**
 * One program started afresh, brought to `state` and left alone: its main process's share of
 * one core over `seconds`.
 * @param {'host' | 'bare'} kind
 * @param {'signed out' | 'signed in'} state
 */
async function idleShare(kind, state) {
  const user = h.makeUser();
  const bus = await h.startBus(user.env);
  const profile = mkdtempSync(join(tmpdir(), 'quorvane-bare-'));
  const launched = kind === 'host'
    ? await h.launch(user, [], { exe: hostExe })
    : await h.launch(user, [join(root, 'web', 'dist'), profile], { exe: bareExe });
  try {
    const page = await h.connectPage(launched.port);
    if (state === 'signed in') {
      users += 1;
      await h.register(page, `idle-${process.pid}-${users}`);
    } else {
      await h.waitFor(() => page.evaluate('document.querySelector(".login-card") !== null'), 'the sign-in screen');
    }
    page.close();
    // What start-up and sign-in set going dies down first.
    await h.sleep(5_000);
    const start = cpuSeconds(launched.child.pid);
    await h.sleep(seconds * 1_000);
    return (cpuSeconds(launched.child.pid) - start) / seconds;
  } finally {
    await launched.stop();
    await bus.stop();
    user.remove();
    rmSync(profile, { recursive: true, force: true });
  }
}

const desktop = await h.desktopWithServer();
try {
  console.log(`Idle main-process CPU, ${rounds} rounds of ${seconds} s each, alternating (share of one core)`);
  for (const state of /** @type {const} */ (['signed out', 'signed in'])) {
    /** @type {{ host: number[], bare: number[] }} */
    const shares = { host: [], bare: [] };
    for (let round = 0; round < rounds; round += 1) {
      for (const kind of /** @type {const} */ (['host', 'bare'])) shares[kind].push(await idleShare(kind, state));
    }
    const percent = (values) => values.map((v) => `${(v * 100).toFixed(3)} %`).join(', ');
    console.log(`  ${state}: host ${percent(shares.host)}; bare window ${percent(shares.bare)}`);
    reportRatio(`idle main-process CPU, ${state}: host / bare window`, median(shares.host) / median(shares.bare), 2);
  }
} finally {
  await desktop.stop();
}

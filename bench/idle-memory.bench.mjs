// @ts-check
// The signed-in host holds no more memory than the web engine itself needs: the anonymous memory
// (heaps, stacks, the engine's own allocations; file-backed pages are shared with every other
// engine process on the machine and swing with them) of the host's process tree (its main
// process, renderer, GPU and utility processes and zygotes) with its window shown, signed in to
// the development server and left alone, against a bare Qt WebEngine window that loads the same
// web/dist under the same scheme and signs in the same way (build/bench/bare_webview). Rounds
// alternate between the two. The bare window's main process keeps, by chance, 0 to 10 MB of its
// freed frames in the heap (glibc's rising threshold, which the host holds), so the host's median
// is set against the bare window's least round. Goal: at most 1.05 times that. Run:
// node bench/idle-memory.bench.mjs [rounds] [seconds to settle]; it starts its own network
// namespace (for the server's port compiled into the page) and X display.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ensureDisplay, requireHost } from './display.mjs';
import { reportRatio } from './ratios.mjs';
import { median } from './stats.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
const rounds = Number(process.argv[2] ?? 3);
const settle = Number(process.argv[3] ?? 10);
const hostExe = requireHost('Idle memory');
const bareExe = join(root, 'build', 'bench', 'bare_webview');
if (!existsSync(bareExe)) {
  console.log(`Idle memory: skipped, no bare window at ${bareExe} (cmake --build --preset dev)`);
  process.exit(0);
}
if (!process.env.QUORVANE_ISOLATED) {
  const run = spawnSync('sh', [join(root, 'tests', 'host', 'isolated.sh'), process.execPath, fileURLToPath(import.meta.url),
    ...process.argv.slice(2)], { stdio: 'inherit' });
  process.exit(run.status ?? 1);
}
ensureDisplay(import.meta.url);

const h = await import('../tests/host/harness.mjs');

/** The anonymous memory of process `pid` in MB (its "Anonymous" pages, private or shared), 0 once it is gone. */
function anonymousMb(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').split('\n').find((l) => l.startsWith('Anonymous:'));
    return Number(line?.split(/\s+/)[1] ?? 0) / 1024;
  } catch {
    return 0;
  }
}

let users = 0;

/**
 * One program started afresh, signed in and left alone: the anonymous memory of its main process
 * and of its whole tree, in MB.
 * @param {'host' | 'bare'} kind
 */
async function signedInMemory(kind) {
  const user = h.makeUser();
  const bus = await h.startBus(user.env);
  const profile = mkdtempSync(join(tmpdir(), 'quorvane-bare-'));
  const launched = kind === 'host'
    ? await h.launch(user, [], { exe: hostExe })
    : await h.launch(user, [join(root, 'web', 'dist'), profile], { exe: bareExe });
  try {
    const page = await h.connectPage(launched.port);
    users += 1;
    await h.register(page, `memory-${process.pid}-${users}`);
    page.close();
    // What start-up and sign-in set going dies down first.
    await h.sleep(settle * 1_000);
    const pid = /** @type {number} */ (launched.child.pid);
    const main = anonymousMb(pid);
    const tree = h.processesBelow(pid).reduce((sum, process) => sum + anonymousMb(process.pid), main);
    return { main, tree };
  } finally {
    await launched.stop();
    await bus.stop();
    user.remove();
    rmSync(profile, { recursive: true, force: true });
  }
}

const desktop = await h.desktopWithServer();
try {
  console.log(`Signed-in anonymous memory, ${rounds} rounds, alternating, each after ${settle} s left alone (MB)`);
  /** @type {{ host: { main: number, tree: number }[], bare: { main: number, tree: number }[] }} */
  const measured = { host: [], bare: [] };
  for (let round = 0; round < rounds; round += 1) {
    for (const kind of /** @type {const} */ (['host', 'bare'])) measured[kind].push(await signedInMemory(kind));
  }
  for (const part of /** @type {const} */ (['main', 'tree'])) {
    const values = (kind) => measured[kind].map((m) => m[part]);
    const shown = (kind) => values(kind).map((v) => v.toFixed(1)).join(', ');
    console.log(`  ${part === 'main' ? 'main process' : 'all processes'}: host ${shown('host')}; bare window ${shown('bare')}`);
  }
  const trees = (kind) => measured[kind].map((m) => m.tree);
  reportRatio('signed-in anonymous memory, all processes: host (median) / bare window (least)',
    median(trees('host')) / Math.min(...trees('bare')), 1.05);
} finally {
  await desktop.stop();
}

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
import { readFileSync } from 'node:fs';
import { bareWindowRun, freshProgram } from './bare-window.mjs';
import { reportRatio } from './ratios.mjs';
import { median } from './stats.mjs';

const rounds = Number(process.argv[2] ?? 3);
const settle = Number(process.argv[3] ?? 10);
const programs = bareWindowRun('Idle memory', import.meta.url);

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

/**
 * One program started afresh, signed in and left alone: the anonymous memory of its main process
 * and of its whole tree, in MB.
 * @param {'host' | 'bare'} kind
 */
function signedInMemory(kind) {
  return freshProgram(programs, kind, true, async (child) => {
    // What start-up and sign-in set going dies down first.
    await h.sleep(settle * 1_000);
    const pid = /** @type {number} */ (child.pid);
    const main = anonymousMb(pid);
    const tree = h.processesBelow(pid).reduce((sum, process) => sum + anonymousMb(process.pid), main);
    return { main, tree };
  });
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

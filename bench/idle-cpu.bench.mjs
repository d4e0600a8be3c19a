// @ts-check
// An idle program stays idle: the CPU time of the host's main process (all its threads, not the
// web engine's renderers) while its window is shown and nobody does anything, signed out and
// signed in to the development server, against a bare Qt WebEngine window that loads the same
// web/dist under the same scheme and nothing else (build/bench/bare_webview). Rounds alternate
// between the two. Goal: at most 2 times the bare window's. Run:
// node bench/idle-cpu.bench.mjs [rounds] [seconds]; it starts its own network namespace (for the
// server's port compiled into the page) and X display.
import { readdirSync, readFileSync } from 'node:fs';
import { bareWindowRun, freshProgram } from './bare-window.mjs';
import { reportRatio } from './ratios.mjs';
import { median } from './stats.mjs';

const rounds = Number(process.argv[2] ?? 3);
const seconds = Number(process.argv[3] ?? 20);
const programs = bareWindowRun('Idle CPU', import.meta.url);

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

/**
 * One program started afresh, brought to `state` and left alone: its main process's share of
 * one core over `seconds`.
 * @param {'host' | 'bare'} kind
 * @param {'signed out' | 'signed in'} state
 */
function idleShare(kind, state) {
  return freshProgram(programs, kind, state === 'signed in', async (child) => {
    // What start-up and sign-in set going dies down first.
    await h.sleep(5_000);
    const start = cpuSeconds(child.pid);
    await h.sleep(seconds * 1_000);
    return (cpuSeconds(child.pid) - start) / seconds;
  });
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

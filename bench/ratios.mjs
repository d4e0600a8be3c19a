// One line per measured ratio with its goal and whether it was met. When bench/run.sh names a
// file in QUORVANE_BENCH_RATIOS, the line is added there too, for the table at the end.
import { appendFileSync } from 'node:fs';

/**
 * Prints `ratio` against its goal; `direction` is "at most" or "at least". A missed goal sets
 * the exit code.
 */
export function reportRatio(name, ratio, goal, direction = 'at most') {
  const met = direction === 'at most' ? ratio <= goal : ratio >= goal;
  const shown = ratio.toFixed(3);
  console.log(`  ratio ${name}: ${shown}   (goal: ${direction} ${goal}) ${met ? 'met' : 'NOT met'}`);
  if (!met) process.exitCode = 1;
  const file = process.env.QUORVANE_BENCH_RATIOS;
  if (file) appendFileSync(file, `${[name, shown, `${direction} ${goal}`, met ? 'met' : 'not met'].join('\t')}\n`);
  return met;
}

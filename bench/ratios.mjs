// @ts-check
// One line per measured ratio with its goal and whether it was met, in the form that
// bench/run.sh gathers into its closing table (the C++ benchmarks print the same form).

const meets = {
  'at most': (ratio, goal) => ratio <= goal,
  'at least': (ratio, goal) => ratio >= goal,
  above: (ratio, goal) => ratio > goal,
};

/**
 * Prints `ratio` against its goal; `direction` is "at most", "at least" or "above". A missed
 * goal sets the exit code. Answers whether it was met.
 */
export function reportRatio(name, ratio, goal, direction = 'at most') {
  const met = meets[direction](ratio, goal);
  console.log(`  ratio ${name}: ${ratio.toFixed(3)}   (goal: ${direction} ${goal}) ${met ? 'met' : 'NOT met'}`);
  if (!met) process.exitCode = 1;
  return met;
}

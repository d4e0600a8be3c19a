// @ts-check
// The figures the benchmark scripts take of their timed samples.

/**
 * The middle of `values` once sorted (of an even count, the upper of the two middle ones).
 * @param {readonly number[]} values
 */
export function median(values) {
  return quantileAt(values, Math.floor(values.length / 2));
}

/**
 * The value a fraction `q` of the way through `values` once sorted, rounded down to a sample.
 * @param {readonly number[]} values
 * @param {number} q
 */
export function quantile(values, q) {
  return quantileAt(values, Math.floor(q * (values.length - 1)));
}

/**
 * Each of `later` less the one of `earlier` at its place (the two are of one length).
 * @param {readonly number[]} later
 * @param {readonly number[]} earlier
 */
export function gaps(later, earlier) {
  return later.map((at, i) => at - /** @type {number} */ (earlier[i]));
}

/**
 * @param {readonly number[]} values
 * @param {number} index
 */
function quantileAt(values, index) {
  const value = [...values].sort((a, b) => a - b)[index];
  if (value === undefined) throw new Error('no samples');
  return value;
}

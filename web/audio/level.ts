/** Root mean square of the samples. */
export function rms(samples: Float32Array): number {
  let sum = 0;
  for (let i = 0; i < samples.length; i++) sum += samples[i]! * samples[i]!;
  return Math.sqrt(sum / samples.length);
}

/** A level shown to the user, in dBFS: never below -90. */
export function shownLevelDb(samples: Float32Array): number {
  return Math.max(-90, 20 * Math.log10(rms(samples) + 1e-8));
}

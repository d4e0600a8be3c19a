// A random source for worklet scopes that have no crypto: it hands out the page's random bytes
// in order, never twice.

export const ENTROPY_EXHAUSTED = 'Audio model entropy exhausted';

export interface RandomSource {
  getRandomValues<T extends ArrayBufferView>(array: T): T;
}

export function entropySource(entropy: Uint8Array): RandomSource {
  const bytes = entropy.slice();
  let used = 0;
  return {
    getRandomValues(array) {
      const target = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
      if (target.length > bytes.length - used) throw new Error(ENTROPY_EXHAUSTED);
      target.set(bytes.subarray(used, used + target.length));
      used += target.length;
      return array;
    },
  };
}

/**
 * The random source of a scope without crypto, shared by the processors of one audio context.
 * It draws on the bytes `use` names, so a processor that names its own before each call into the
 * model draws on its own bytes only.
 */
export function scopeRandom(): RandomSource & { use(own: RandomSource | null): void } {
  let current: RandomSource | null = null;
  return {
    getRandomValues(array) {
      if (!current) throw new Error(ENTROPY_EXHAUSTED);
      return current.getRandomValues(array);
    },
    use(own) {
      current = own;
    },
  };
}

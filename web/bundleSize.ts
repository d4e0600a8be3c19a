// Prints the Brotli-compressed size of each script of the production build.
import { brotliCompressSync, constants } from 'node:zlib';
import type { Plugin } from 'vite';

/** The size of the reference build's main script, Brotli-compressed. */
const MAIN_SCRIPT_GOAL = 112_506;

export function bundleSize(): Plugin {
  return {
    name: 'quorvane-bundle-size',
    apply: 'build',
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type !== 'chunk') continue;
        const size = brotliCompressSync(Buffer.from(file.code), {
          params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 22 },
        }).length;
        const goal = file.isEntry ? ` (goal for the finished client: at most ${MAIN_SCRIPT_GOAL} bytes)` : '';
        console.log(`${file.fileName}: ${size} bytes Brotli${goal}`);
      }
    },
  };
}

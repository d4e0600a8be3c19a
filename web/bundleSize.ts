// Prints the Brotli-compressed size of each script and style sheet of the production build.
import { brotliCompressSync, constants } from 'node:zlib';
import type { Plugin } from 'vite';

/** The size of the reference build's main script, Brotli-compressed. */
const MAIN_SCRIPT_GOAL = 112_506;
/** The size of the reference build's whole style sheet, Brotli-compressed. */
const STYLE_SHEET_GOAL = 9_866;

function brotliSize(data: string | Uint8Array): number {
  return brotliCompressSync(Buffer.from(data), {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 22 },
  }).length;
}

export function bundleSize(): Plugin {
  return {
    name: 'quorvane-bundle-size',
    apply: 'build',
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type === 'chunk') {
          const goal = file.isEntry ? ` (goal for the finished client: at most ${MAIN_SCRIPT_GOAL} bytes)` : '';
          console.log(`${file.fileName}: ${brotliSize(file.code)} bytes Brotli${goal}`);
        } else if (file.fileName.endsWith('.css')) {
          console.log(`${file.fileName}: ${brotliSize(file.source)} bytes Brotli (goal for the whole sheet: at most ${STYLE_SHEET_GOAL} bytes)`);
        }
      }
    },
  };
}

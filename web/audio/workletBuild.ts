// Builds the audio worklet modules as self-contained, unhashed files and places them, with the
// RNNoise builds and the licence texts that travel with them, at fixed paths of the web build.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build, type Plugin } from 'vite';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const suppressorDist = dirname(require.resolve('@sapphi-red/web-noise-suppressor'));

/** Worklet modules by their path in the build. */
export const WORKLETS: Record<string, string> = {
  'audio-gate.js': join(here, 'worklets', 'gate.ts'),
  'noise/rnnoise-worklet.js': join(here, 'worklets', 'rnnoise.ts'),
  'noise/df-worklet.js': join(here, 'worklets', 'deepFilter.ts'),
};

/** Files copied as they are, by their path in the build. */
const COPIED: Record<string, string> = {
  'noise/rnnoise.wasm': join(suppressorDist, 'rnnoise.wasm'),
  'noise/rnnoise_simd.wasm': join(suppressorDist, 'rnnoise_simd.wasm'),
  'noise/LICENSE.web-noise-suppressor.txt': join(here, 'licences', 'web-noise-suppressor-MIT.txt'),
  'noise/LICENSE.rnnoise-wasm.txt': join(here, 'licences', 'rnnoise-wasm-Apache-2.0.txt'),
  'noise/COPYING.rnnoise.txt': join(here, 'licences', 'rnnoise-COPYING.txt'),
};

const LOADER_ID = '\0rnnoise-loader';
// The package's worklet ends with its own processor; everything before it is the Emscripten
// loader and the state wrapper, which we keep. The tail is checked so that another version of
// the package fails the build instead of shipping a loader cut in the wrong place.
const PACKAGE_TAIL = /var m=class extends AudioWorkletProcessor\{[^\n]*registerProcessor\(`@sapphi-red\/web-noise-suppressor\/rnnoise`,m\);/;

function rnnoiseLoader(): Plugin {
  return {
    name: 'quorvane-rnnoise-loader',
    resolveId: (id) => (id === 'rnnoise-loader' ? LOADER_ID : null),
    load(id) {
      if (id !== LOADER_ID) return null;
      const text = readFileSync(join(suppressorDist, 'rnnoise', 'workletProcessor.js'), 'utf8');
      if (!PACKAGE_TAIL.test(text)) throw new Error('unexpected RNNoise worklet layout in @sapphi-red/web-noise-suppressor');
      return `${text.replace(PACKAGE_TAIL, '').replace(/\/\/# sourceMappingURL=.*$/m, '')}\nexport { s as Rnnoise };\n`;
    },
  };
}

/** One worklet module as a single script for Chromium 102, with no imports left. */
export async function buildWorklet(entry: string): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    plugins: [rnnoiseLoader()],
    build: {
      write: false,
      target: 'chrome102',
      minify: true,
      lib: { entry, formats: ['es'], fileName: 'worklet' },
    },
  });
  const outputs = Array.isArray(result) ? result : [result];
  const chunks = outputs.flatMap((o) => ('output' in o ? o.output : [])).filter((f) => f.type === 'chunk');
  if (chunks.length !== 1) throw new Error(`worklet ${entry} did not build into one file`);
  return chunks[0]!.code;
}

export function audioWorklets(): Plugin {
  return {
    name: 'quorvane-audio-worklets',
    apply: 'build',
    async generateBundle() {
      for (const [fileName, entry] of Object.entries(WORKLETS)) {
        this.emitFile({ type: 'asset', fileName, source: await buildWorklet(entry) });
      }
      for (const [fileName, file] of Object.entries(COPIED)) {
        this.emitFile({ type: 'asset', fileName, source: readFileSync(file) });
      }
    },
  };
}

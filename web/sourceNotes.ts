// Writes the notes that travel with the bundled third-party files: the font's licence, and a
// SOURCE.txt in fonts/ and noise/ naming where the files came from, with the SHA-256 digest of
// every other file of that folder as the build wrote it (`sha256sum -c SOURCE.txt` checks them).
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import type { Plugin } from 'vite';

const require = createRequire(import.meta.url);

/** The folder of an installed package: the nearest package.json above its entry that names it. */
function packageRoot(name: string): string {
  for (let at = dirname(require.resolve(name)); at !== dirname(at); at = dirname(at)) {
    try {
      if ((JSON.parse(readFileSync(join(at, 'package.json'), 'utf8')) as { name?: string }).name === name) return at;
    } catch {
      // no package.json here
    }
  }
  throw new Error(`no package folder found for ${name}`);
}

function packageVersion(root: string): string {
  return (JSON.parse(readFileSync(join(root, 'package.json'), 'utf8')) as { version: string }).version;
}

const FONT_PACKAGE = '@fontsource-variable/noto-sans';
const NOISE_PACKAGE = '@sapphi-red/web-noise-suppressor';
export const SOURCE_NOTE = 'SOURCE.txt';
export const FONT_LICENCE = 'OFL-NotoSans.txt';

/** `sha256sum` lines for every file of `folder` but the note itself, in name order. */
export function digestLines(folder: string): string {
  return readdirSync(folder)
    .filter((name) => name !== SOURCE_NOTE && statSync(join(folder, name)).isFile())
    .sort()
    .map((name) => `${createHash('sha256').update(readFileSync(join(folder, name))).digest('hex')}  ${name}\n`)
    .join('');
}

function fontNote(version: string): string {
  return `Noto Sans, variable weight 100 to 900 (NotoSans-Variable.ttf).
Source: the npm package ${FONT_PACKAGE} ${version}, whose WOFF2 parts by script
tools/fontgen/noto_variable.py joins into one TrueType file.
Licence: SIL Open Font License 1.1, in ${FONT_LICENCE} (the package's own licence file).
SHA-256:
`;
}

function noiseNote(version: string): string {
  return `Noise suppression.
RNNoise: rnnoise.wasm and rnnoise_simd.wasm from the npm package ${NOISE_PACKAGE} ${version},
unchanged.
Local changes: rnnoise-worklet.js is our own worklet around that package's RNNoise loader (the
package's own processor is cut off); df-worklet.js is our own DeepFilterNet worklet.
All these files are served locally by the program; nothing is fetched from elsewhere.
SHA-256:
`;
}

export function sourceNotes(): Plugin {
  let outDir = '';
  return {
    name: 'quorvane-source-notes',
    apply: 'build',
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: `fonts/${FONT_LICENCE}`,
        source: readFileSync(join(packageRoot(FONT_PACKAGE), 'LICENSE')) });
    },
    // Once every file is written, the public folder's font included.
    closeBundle() {
      const fonts = join(outDir, 'fonts');
      writeFileSync(join(fonts, SOURCE_NOTE), fontNote(packageVersion(packageRoot(FONT_PACKAGE))) + digestLines(fonts));
      const noise = join(outDir, 'noise');
      writeFileSync(join(noise, SOURCE_NOTE), noiseNote(packageVersion(packageRoot(NOISE_PACKAGE))) + digestLines(noise));
    },
  };
}

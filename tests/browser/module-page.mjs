// @ts-check
// Throw-away pages that carry a few client modules, built with the web client's own Vite
// configuration (so worklets and noise files come along) into a temporary folder that is never
// part of the bundle.
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { repoRoot } from './harness.mjs';

/**
 * Bundles `entry` (a module's path) or `source` (module text, written to entry.js) into `dir`
 * as `<name>.js`, an ES module, or with `global` a classic script that defines that global.
 * @param {string} dir
 * @param {{ name: string, entry?: string, source?: string, global?: string }} modules
 */
export async function bundleModules(dir, { name, entry, source, global }) {
  let input = /** @type {string} */ (entry);
  if (source !== undefined) {
    input = join(dir, 'entry.js');
    await writeFile(input, source);
  }
  await build({
    configFile: join(repoRoot, 'web', 'vite.config.ts'),
    root: join(repoRoot, 'web'),
    logLevel: 'silent',
    // A library build leaves React's mode test to its user; React runs as in the product's bundle.
    define: { 'process.env.NODE_ENV': JSON.stringify('production') },
    build: {
      outDir: dir,
      emptyOutDir: false,
      minify: false,
      lib: global === undefined
        ? { entry: input, formats: ['es'], fileName: () => `${name}.js` }
        : { entry: input, formats: ['iife'], name: global, fileName: () => `${name}.js` },
    },
  });
  return join(dir, `${name}.js`);
}

/**
 * Builds the modules as `<name>.js` with `html` as index.html beside them, into a new folder
 * that it answers; the caller removes it. A failed build leaves no folder behind.
 * @param {{ name: string, entry?: string, source?: string, html: string }} page
 */
export async function buildModulePage({ name, entry, source, html }) {
  const dir = await mkdtemp(join(tmpdir(), `quorvane-${name}-`));
  try {
    await bundleModules(dir, { name, entry, source });
    await writeFile(join(dir, 'index.html'), html);
    return dir;
  } catch (error) {
    await rm(dir, { recursive: true, force: true });
    throw error;
  }
}

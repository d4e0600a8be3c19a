// A throw-away page that carries the session's screen share and the Android capture, built with
// the web client's own Vite configuration into a temporary folder (never part of the bundle).
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { repoRoot, serveStatic } from './harness.mjs';

const page = `<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>screen</title></head>
<body><script type="module">
import * as screen from './screen.js';
window.screen_ = screen;
</script></body></html>
`;

/** Builds and serves the page; answers its address and a cleanup that removes the folder. */
export async function startScreenPage() {
  const dir = await mkdtemp(join(tmpdir(), 'quorvane-screen-'));
  try {
    const entry = join(dir, 'entry.js');
    await writeFile(entry, ['calls/screenShare', 'calls/androidCapture', 'core/platform', 'core/host']
      .map((name) => `export * from ${JSON.stringify(join(repoRoot, 'web', `${name}.ts`))};`).join('\n'));
    await build({
      configFile: join(repoRoot, 'web', 'vite.config.ts'),
      root: join(repoRoot, 'web'),
      logLevel: 'silent',
      build: { outDir: dir, emptyOutDir: false, minify: false, lib: { entry, formats: ['es'], fileName: () => 'screen.js' } },
    });
    await writeFile(join(dir, 'index.html'), page);
    const server = await serveStatic(dir);
    return {
      url: `${server.url}/index.html`,
      close: async () => { await server.close(); await rm(dir, { recursive: true, force: true }); },
    };
  } catch (error) {
    await rm(dir, { recursive: true, force: true });
    throw error;
  }
}

/**
 * The share and the screen viewer (with its own React) as one classic script that defines
 * `screen_`, for a page whose policy admits no other scripts: the host's page, over DevTools.
 */
export async function buildScreenScript() {
  const dir = await mkdtemp(join(tmpdir(), 'quorvane-screen-script-'));
  try {
    const entry = join(dir, 'entry.js');
    const web = (name) => JSON.stringify(join(repoRoot, 'web', name));
    await writeFile(entry, [
      `export * from ${web('calls/screenShare.ts')};`,
      `export { ScreenViewer } from ${web('screen/ScreenViewer.tsx')};`,
      `export { createElement } from ${JSON.stringify(join(repoRoot, 'node_modules', 'react', 'index.js'))};`,
      `export { createRoot } from ${JSON.stringify(join(repoRoot, 'node_modules', 'react-dom', 'client.js'))};`,
    ].join('\n'));
    await build({
      configFile: join(repoRoot, 'web', 'vite.config.ts'),
      root: join(repoRoot, 'web'),
      logLevel: 'silent',
      define: { 'process.env.NODE_ENV': JSON.stringify('production') },
      build: { outDir: dir, emptyOutDir: false, minify: false, lib: { entry, formats: ['iife'], name: 'screen_', fileName: () => 'screen.js' } },
    });
    return await readFile(join(dir, 'screen.js'), 'utf8');
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

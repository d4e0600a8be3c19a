// A throw-away page that carries the session's screen share and the Android capture, built with
// the web client's own Vite configuration into a temporary folder (never part of the bundle).
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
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

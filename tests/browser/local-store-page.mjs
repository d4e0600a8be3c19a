// @ts-check
// A throw-away page that carries only the local store (the page's key-value store with the
// cached workspace record, and the chat histories over it), built with Vite into a temporary
// folder, so the store runs in real Chromium without the app and without touching web/dist.
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { repoRoot, serveStatic } from './harness.mjs';

const page = `<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>local store</title></head>
<body><script type="module">
import * as store from './localStore.js';
window.localStore = store;
</script></body></html>
`;

/** Builds the page, serves it on 127.0.0.1 and answers { url, close }. */
export async function serveLocalStorePage() {
  const dir = await mkdtemp(join(tmpdir(), 'quorvane-local-store-'));
  try {
    const entry = join(dir, 'entry.js');
    await writeFile(entry, ['core', 'messages']
      .map((owner) => `export * from ${JSON.stringify(join(repoRoot, 'web', owner, 'localStore.ts'))};\n`).join(''));
    await build({
      configFile: false,
      logLevel: 'silent',
      root: dir,
      build: {
        target: 'chrome102',
        outDir: dir,
        emptyOutDir: false,
        minify: false,
        lib: { entry, formats: ['es'], fileName: () => 'localStore.js' },
      },
    });
    await writeFile(join(dir, 'index.html'), page);
    const server = await serveStatic(dir);
    return {
      url: `${server.url}/index.html`,
      close: async () => {
        await server.close();
        await rm(dir, { recursive: true, force: true });
      },
    };
  } catch (error) {
    await rm(dir, { recursive: true, force: true });
    throw error;
  }
}

/** Opens the page in `context` and waits until the store module is loaded. */
export async function openLocalStorePage(context, url) {
  const tab = await context.newPage();
  await tab.goto(url);
  await tab.waitForFunction(() => window.localStore !== undefined);
  return tab;
}

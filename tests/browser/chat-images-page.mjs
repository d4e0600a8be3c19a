// @ts-check
// A development server whose client is a small test page carrying the page frame and the
// channel chat with its pictures, built with Vite for the server's own origin, with a clock the
// test moves.
import { cp, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import react from '@vitejs/plugin-react';
import { repoRoot } from './harness.mjs';

const page = `<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>chat pictures</title>
<link rel="stylesheet" href="/style.css"></head>
<body><div id="root"></div>
<script type="module" src="/page.js"></script></body></html>
`;

/**
 * Starts the server on a free port with the page as its client. Answers { server, url, clock,
 * close }: `clock.offset` (ms) moves the server's clock against the real one.
 */
export async function startChatImagesPage() {
  const dir = await mkdtemp(join(tmpdir(), 'quorvane-chat-images-'));
  const { createDevServer } = await import('../../devserver/src/app.js');
  const clock = { offset: 0 };
  const server = createDevServer({ port: 0, dist: dir, now: () => Date.now() + clock.offset });
  try {
    await server.listen();
    await build({
      configFile: false,
      logLevel: 'silent',
      root: dir,
      plugins: [react()],
      define: {
        __QUORVANE_SERVER_ORIGIN__: JSON.stringify(server.url), __QUORVANE_VERSION__: '"test"',
        'process.env.NODE_ENV': '"production"',
      },
      build: {
        target: 'chrome102',
        outDir: dir,
        emptyOutDir: false,
        minify: false,
        cssCodeSplit: false,
        // One file: this page's build would not serve the lazy panels' chunks as scripts.
        rollupOptions: { output: { inlineDynamicImports: true } },
        lib: {
          entry: join(repoRoot, 'tests', 'browser', 'chat-images-entry.js'),
          formats: ['es'],
          fileName: () => 'page.js',
          cssFileName: 'style',
        },
      },
    });
    await writeFile(join(dir, 'index.html'), page);
    await cp(join(repoRoot, 'web', 'public', 'fonts'), join(dir, 'fonts'), { recursive: true });
  } catch (error) {
    await server.close();
    await rm(dir, { recursive: true, force: true });
    throw error;
  }
  return {
    server, url: server.url, clock,
    close: async () => {
      await server.close();
      await rm(dir, { recursive: true, force: true });
    },
  };
}

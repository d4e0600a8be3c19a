// @ts-check
// A throw-away page that carries the session's screen share and the Android capture, built with
// the web client's own Vite configuration into a temporary folder (never part of the bundle).
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { repoRoot, serveStatic } from './harness.mjs';
import { buildModulePage, bundleModules } from './module-page.mjs';

const page = `<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>screen</title></head>
<body><script type="module">
import * as screen from './screen.js';
window.screen_ = screen;
</script></body></html>
`;

/** Builds and serves the page; answers its address and a cleanup that removes the folder. */
export async function startScreenPage() {
  const source = ['screen/screenShare', 'screen/androidCapture', 'core/platform', 'core/host', 'core/memberBudget']
    .map((name) => `export * from ${JSON.stringify(join(repoRoot, 'web', `${name}.ts`))};`).join('\n');
  const dir = await buildModulePage({ name: 'screen', source, html: page });
  try {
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
    const web = (name) => JSON.stringify(join(repoRoot, 'web', name));
    const source = [
      `export * from ${web('screen/screenShare.ts')};`,
      `export { createMemberBudget } from ${web('core/memberBudget.ts')};`,
      `export { ScreenViewer } from ${web('screen/ScreenViewer.tsx')};`,
      `export { createElement } from ${JSON.stringify(join(repoRoot, 'node_modules', 'react', 'index.js'))};`,
      `export { createRoot } from ${JSON.stringify(join(repoRoot, 'node_modules', 'react-dom', 'client.js'))};`,
    ].join('\n');
    return await readFile(await bundleModules(dir, { name: 'screen', source, global: 'screen_' }), 'utf8');
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

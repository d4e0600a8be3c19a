// Message list benchmark in real Chromium: one new message at the end of a shown 2,000-message
// list against that list's first render, in the same run. Rows are memoised by id, so the
// append renders one row; a list that rendered every row again would come out near 1.
// Run: node bench/chat-list.bench.mjs [rounds]
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import react from '@vitejs/plugin-react';
import { launchBrowser, repoRoot, serveStatic } from '../tests/browser/harness.mjs';

const rounds = Number(process.argv[2] ?? 20);
const GOAL = 0.1;

// The list with an empty scope: no pins are asked for, nothing but rendering is timed.
const entry = `
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { ChatMessages } from ${JSON.stringify(join(repoRoot, 'web', 'messages', 'ChatMessages.tsx'))};

const me = { id: 'me', username: 'ann' };
const message = (index) => ({
  id: 'm' + index, user_id: index % 3 === 0 ? 'me' : 'u' + (index % 5), username: 'user' + (index % 5),
  body: 'Сообщение номер ' + index + ', обычной длины для канала.', created_at: new Date(Date.UTC(2026, 0, 1) + index * 1000).toISOString(),
});
const noop = () => undefined;
const list = (messages) => createElement(ChatMessages, {
  messages, scope: '', base: 'http://127.0.0.1:9', token: '', me, onDeleted: noop, onError: noop, onImage: noop,
});

window.measure = (rounds) => {
  const first = [];
  const append = [];
  const shown = Array.from({ length: 2000 }, (_, index) => message(index));
  for (let round = 0; round < rounds + 3; round += 1) {
    const host = document.createElement('div');
    document.body.append(host);
    const root = createRoot(host);
    let t0 = performance.now();
    flushSync(() => root.render(list(shown)));
    const firstMs = performance.now() - t0;
    const longer = [...shown, message(2000 + round)];
    t0 = performance.now();
    flushSync(() => root.render(list(longer)));
    const appendMs = performance.now() - t0;
    if (host.querySelectorAll('.chat-message').length !== 2001) throw new Error('the list did not show 2,001 rows');
    root.unmount();
    host.remove();
    if (round >= 3) { first.push(firstMs); append.push(appendMs); }
  }
  const median = (times) => times.slice().sort((a, b) => a - b)[Math.floor(times.length / 2)];
  return { first: median(first), append: median(append) };
};
`;

const dir = await mkdtemp(join(tmpdir(), 'quorvane-chat-bench-'));
try {
  await writeFile(join(dir, 'entry.js'), entry);
  await writeFile(join(dir, 'index.html'), '<!doctype html><html lang="ru"><head><meta charset="utf-8"><title>list</title></head><body><script type="module" src="./entry.js"></script></body></html>');
  await build({
    configFile: false,
    logLevel: 'silent',
    root: dir,
    plugins: [react()],
    define: { __QUORVANE_SERVER_ORIGIN__: '"http://127.0.0.1:9"', __QUORVANE_VERSION__: '"bench"' },
    // The page's own imports resolve from the repository, like the list's.
    resolve: { alias: { react: join(repoRoot, 'node_modules', 'react'), 'react-dom': join(repoRoot, 'node_modules', 'react-dom') } },
    build: { target: 'chrome102', outDir: join(dir, 'dist'), emptyOutDir: true },
  });
  const site = await serveStatic(join(dir, 'dist'));
  const browser = await launchBrowser();
  try {
    const page = await (await browser.newContext()).newPage();
    await page.goto(`${site.url}/index.html`);
    await page.waitForFunction(() => typeof window.measure === 'function');
    const result = await page.evaluate((count) => window.measure(count), rounds);
    const ratio = result.append / result.first;
    console.log(`chat list, median of ${rounds} rounds in Chromium`);
    console.log(`  first render of 2,000 messages (base): ${result.first.toFixed(2)} ms`);
    console.log(`  one message appended:                  ${result.append.toFixed(2)} ms`);
    console.log(`  ratio append / first:                  ${ratio.toFixed(3)}   (goal: at most ${GOAL})`);
    if (ratio > GOAL) process.exitCode = 1;
  } finally {
    await browser.close();
    await site.close();
  }
} finally {
  await rm(dir, { recursive: true, force: true });
}

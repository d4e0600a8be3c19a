// @ts-check
// RNNoise cost per 128-frame quantum against the real-time budget (2.667 ms at 48 kHz), in
// Debian's Chromium: the mean from a 60 s offline render through the shipped worklet less the
// same render through the gate held open; the p99 from the processor's own loop timed in a page.
// SIMD and plain builds. Run: node bench/rnnoise.bench.mjs [seconds] [loops]
import { readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import { launchBrowser } from '../tests/browser/harness.mjs';
import { buildAudioPage } from '../tests/browser/audio-page.mjs';
import { measureExpression, report } from './rnnoise-measure.mjs';

const seconds = Number(process.argv[2] ?? 60);
const loops = Number(process.argv[3] ?? 20000);
const dir = await buildAudioPage();
// Cross-origin isolation gives the page's clock its fine step, for the per-quantum times.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = createServer(async (req, res) => {
  const path = normalize(new URL(req.url ?? '/', 'http://x').pathname).replace(/^(\.\.[/\\])+/, '');
  try {
    const body = await readFile(join(dir, path === '/' ? 'index.html' : path));
    res.writeHead(200, {
      'content-type': types[extname(path)] ?? 'text/html',
      'cross-origin-opener-policy': 'same-origin', 'cross-origin-embedder-policy': 'require-corp',
    });
    res.end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await /** @type {Promise<void>} */ (new Promise((resolve) => server.listen(0, '127.0.0.1', resolve)));
const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
const browser = await launchBrowser();
try {
  const tab = await (await browser.newContext()).newPage();
  await tab.goto(`http://127.0.0.1:${port}/index.html`);
  const worklet = await readFile(join(dir, 'noise', 'rnnoise-worklet.js'), 'utf8');
  console.log(`RNNoise per quantum in Debian Chromium (${seconds} s offline render, ${loops} timed quanta)`);
  for (const simd of [true, false]) {
    report('Chromium', simd, await tab.evaluate(measureExpression(worklet, { simd, seconds, loops })));
  }
} finally {
  await browser.close();
  server.close();
  await rm(dir, { recursive: true, force: true });
}

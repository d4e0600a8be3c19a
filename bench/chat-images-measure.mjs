// @ts-check
// The measurement shared by the chat-picture benchmarks: the preparation module built into one
// script that any page can evaluate, and the page-side expression that makes a 12 MP JPEG and
// times its preparation against decoding it alone, taken in turn within each round.
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { repoRoot } from '../tests/browser/harness.mjs';
import { reportRatio } from './ratios.mjs';

/** The preparation module as a script that sets window.chatPictures. */
export async function preparationScript() {
  const dir = await mkdtemp(join(tmpdir(), 'quorvane-chat-pictures-bench-'));
  try {
    await build({
      configFile: false,
      logLevel: 'silent',
      root: dir,
      define: { __QUORVANE_SERVER_ORIGIN__: '"http://127.0.0.1:8080"' },
      build: {
        target: 'chrome102',
        outDir: dir,
        lib: {
          entry: join(repoRoot, 'web', 'messages', 'images', 'prepare.ts'),
          formats: ['iife'], name: 'chatPictures', fileName: () => 'prepare.js',
        },
      },
    });
    return await readFile(join(dir, 'prepare.js'), 'utf8');
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

/** The page-side expression: resolves with the JPEG's size and the median times of both. */
export function measureExpression(script, rounds) {
  return `(async () => {
    ${script}
    const width = 4000, height = 3000;
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    const pixels = context.createImageData(width, height);
    let seed = 1;
    for (let at = 0; at < pixels.data.length; at += 4) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      const p = at / 4, x = p % width, y = (p - x) / width;
      const noise = (seed >>> 24) % 24;
      pixels.data[at] = (x / 16 + noise) & 255;
      pixels.data[at + 1] = (y / 12 + noise) & 255;
      pixels.data[at + 2] = ((x + y) / 28 + noise) & 255;
      pixels.data[at + 3] = 255;
    }
    context.putImageData(pixels, 0, 0);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.92));
    const file = new File([blob], 'photo.jpg', { type: 'image/jpeg' });
    canvas.width = 0;
    const median = (times) => times.slice().sort((a, b) => a - b)[Math.floor(times.length / 2)];
    const decode = [];
    const prepare = [];
    let sent = 0;
    for (let i = 0; i < ${rounds} + 2; i += 1) {
      let t0 = performance.now();
      const bitmap = await createImageBitmap(file);
      bitmap.close();
      const decoded = performance.now() - t0;
      t0 = performance.now();
      sent = (await chatPictures.prepareChatJpeg(file)).size;
      const prepared = performance.now() - t0;
      // The first rounds warm the decoder and the encoder up.
      if (i >= 2) { decode.push(decoded); prepare.push(prepared); }
    }
    return { bytes: file.size, sent, decode: median(decode), prepare: median(prepare) };
  })()`;
}

export function report(where, goal, { bytes, sent, decode, prepare }) {
  const ratio = prepare / decode;
  console.log(`${where}: 4,000 × 3,000 JPEG of ${(bytes / 1e6).toFixed(1)} MB -> ${sent} bytes; decode ${decode.toFixed(1)} ms, `
    + `prepare ${prepare.toFixed(1)} ms`);
  reportRatio(`chat picture, ${where}: prepare / decode`, ratio, goal);
}

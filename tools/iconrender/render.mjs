// @ts-check
// Renders the application icon (web/public/vanel.svg, the one source of every icon of the
// program) to square RGBA pixels in Chromium, the engine whose drawing the page shows.
//   node tools/iconrender/render.mjs [size] [out]   (default: 32, context/icon/quorvane-32.rgba)
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const iconSource = new URL('../../web/public/vanel.svg', import.meta.url);

/** The icon drawn at `size` by `size` pixels: RGBA bytes, not premultiplied, rows top to bottom. */
export async function renderIcon(size) {
  const svg = readFileSync(iconSource).toString('base64');
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  try {
    const page = await browser.newPage();
    const bytes = await page.evaluate(async ([data, n]) => {
      const image = new Image();
      image.src = `data:image/svg+xml;base64,${data}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = n;
      canvas.height = n;
      const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
      context.drawImage(image, 0, 0, n, n);
      return Array.from(context.getImageData(0, 0, n, n).data);
    }, [svg, size]);
    return Buffer.from(bytes);
  } finally {
    await browser.close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const size = Number(process.argv[2] ?? 32);
  const out = process.argv[3] ?? fileURLToPath(new URL(`../../context/icon/quorvane-${size}.rgba`, import.meta.url));
  writeFileSync(out, await renderIcon(size));
}

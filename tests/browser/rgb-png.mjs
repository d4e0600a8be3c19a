// @ts-check
// Small RGB PNG files made in the test, for the avatar upload and its pictures.
import { encodePng } from '../../devserver/test/png.mjs';

/** An 8-bit RGB PNG of `width` × `height` whose pixel at (x, y) is `colourAt(x, y)`: [r, g, b]. */
export function rgbPng(width, height, colourAt) {
  const rows = [];
  for (let y = 0; y < height; y += 1) {
    const line = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x += 1) line.set(colourAt(x, y), 1 + x * 3);
    rows.push(line);
  }
  return encodePng(width, height, 2, Buffer.concat(rows));
}

// @ts-check
// A strict check of a PNG file: signature, chunk CRCs, IHDR first and IEND last, and image
// data that inflates to exactly the image its header describes.
import { crc32, inflateSync } from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

/** Bit depths allowed for each colour type, and the samples per pixel. */
const COLOUR_TYPES = new Map([
  [0, { depths: [1, 2, 4, 8, 16], samples: 1 }],
  [2, { depths: [8, 16], samples: 3 }],
  [3, { depths: [1, 2, 4, 8], samples: 1 }],
  [4, { depths: [8, 16], samples: 2 }],
  [6, { depths: [8, 16], samples: 4 }],
]);

// Adam7: the start and step of each pass in x and y.
const ADAM7 = [[0, 8, 0, 8], [4, 8, 0, 8], [0, 4, 4, 8], [2, 4, 0, 4], [0, 2, 2, 4], [1, 2, 0, 2], [0, 1, 1, 2]];

/**
 * The filtered image data's row lengths (filter byte included), pass by pass.
 * @param {number} width
 * @param {number} height
 * @param {number} bitsPerPixel
 * @param {boolean} interlaced
 * @returns {{ rows: number, rowBytes: number }[]}
 */
function scanlines(width, height, bitsPerPixel, interlaced) {
  const passes = interlaced ? ADAM7 : [[0, 1, 0, 1]];
  return passes.map(([x0, dx, y0, dy]) => {
    const columns = Math.max(0, Math.ceil((width - /** @type {number} */ (x0)) / /** @type {number} */ (dx)));
    const rows = Math.max(0, Math.ceil((height - /** @type {number} */ (y0)) / /** @type {number} */ (dy)));
    return { rows: columns === 0 ? 0 : rows, rowBytes: 1 + Math.ceil((columns * bitsPerPixel) / 8) };
  });
}

/**
 * Why the bytes are no well-formed PNG of the given size, or null when they are one.
 * @param {Buffer} bytes
 * @param {number} width
 * @param {number} height
 * @returns {string | null}
 */
export function pngFault(bytes, width, height) {
  if (bytes.length < SIGNATURE.length || !bytes.subarray(0, 8).equals(SIGNATURE)) return 'no PNG signature';
  /** @type {Buffer[]} */
  const data = [];
  /** @type {{ width: number, height: number, depth: number, colour: number, compression?: number, filter?: number, interlace?: number } | null} */
  let header = null;
  let palette = false;
  let idatDone = false;
  let at = 8;
  for (let index = 0; ; index += 1) {
    if (at + 12 > bytes.length) return 'truncated chunk';
    const length = bytes.readUInt32BE(at);
    if (length > 0x7fffffff || at + 12 + length > bytes.length) return 'truncated chunk';
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (crc32(bytes.subarray(at + 4, at + 8 + length)) !== bytes.readUInt32BE(at + 8 + length)) return `bad CRC in ${type}`;
    at += 12 + length;
    if ((index === 0) !== (type === 'IHDR')) return 'IHDR is not first';
    if (type === 'IHDR') {
      if (length !== 13) return 'bad IHDR';
      header = {
        width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8] ?? 0, colour: body[9] ?? 0,
        compression: body[10], filter: body[11], interlace: body[12],
      };
    } else if (type === 'PLTE') {
      palette = true;
    } else if (type === 'IDAT') {
      if (idatDone) return 'IDAT chunks are not consecutive';
      data.push(body);
    } else if (type === 'IEND') {
      if (length !== 0) return 'bad IEND';
      if (at !== bytes.length) return 'data after IEND';
      break;
    }
    if (type !== 'IDAT' && data.length > 0) idatDone = true;
  }
  if (header === null) return 'no IHDR';
  if (header.width !== width || header.height !== height) return `not ${width} × ${height}`;
  const kind = COLOUR_TYPES.get(header.colour);
  if (!kind || !kind.depths.includes(header.depth) || header.compression !== 0 || header.filter !== 0
      || (header.interlace !== 0 && header.interlace !== 1)) return 'bad IHDR';
  if (header.colour === 3 && !palette) return 'no palette';
  if (data.length === 0) return 'no image data';
  const lines = scanlines(width, height, kind.samples * header.depth, header.interlace === 1);
  const expected = lines.reduce((sum, { rows, rowBytes }) => sum + rows * rowBytes, 0);
  let pixels;
  try {
    // One byte more than the image may inflate, so a longer stream is caught without inflating it all.
    pixels = inflateSync(Buffer.concat(data), { maxOutputLength: expected + 1 });
  } catch {
    return 'image data does not inflate';
  }
  if (pixels.length !== expected) return 'image data is not the image';
  let row = 0;
  for (const { rows, rowBytes } of lines) {
    for (let line = 0; line < rows; line += 1, row += rowBytes) {
      if ((pixels[row] ?? 0) > 4) return 'bad filter type';
    }
  }
  return null;
}

// Small PNG files for the tests, written chunk by chunk so that faults can be made on purpose.
import { crc32, deflateSync } from 'node:zlib';

export function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])));
  return Buffer.concat([head, data, crc]);
}

export const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

/** A PNG of `width` × `height` in 8-bit `colourType` (2 RGB, 6 RGBA) around the scanlines `pixels`. */
export function encodePng(width, height, colourType, pixels, extra = []) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, colourType, 0, 0, 0], 8);
  return Buffer.concat([SIGNATURE, chunk('IHDR', header), ...extra, chunk('IDAT', deflateSync(pixels)), chunk('IEND', Buffer.alloc(0))]);
}

/** An RGBA PNG of `width` × `height`; `rows` overrides how many image rows the data holds. */
export function png(width, height, { rows = height, extra = [] } = {}) {
  const line = Buffer.alloc(1 + width * 4, 0x7f);
  line[0] = 0;
  return encodePng(width, height, 6, Buffer.concat(Array.from({ length: rows }, () => line)), extra);
}

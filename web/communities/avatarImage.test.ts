import { describe, expect, it } from 'vitest';
import { imageHeaderSize } from '../core/imageHeader';
import { AVATAR_REFUSAL, checkAvatarFile, cropSquare } from './avatarImage';

describe('the avatar crop', () => {
  it.each([
    [300, 100, { x: 100, y: 0, size: 100 }],
    [101, 100, { x: 0.5, y: 0, size: 100 }],
    [100, 300, { x: 0, y: 100, size: 100 }],
    [128, 128, { x: 0, y: 0, size: 128 }],
  ])('%i × %i', (w, h, square) => {
    expect(cropSquare(w, h)).toEqual(square);
  });
});

const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const png = (w: number, h: number) => new Uint8Array([
  0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, ...be32(w), ...be32(h), 8, 6, 0, 0, 0,
]);
const jpeg = (w: number, h: number) => new Uint8Array([
  0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0xff, 0xff, 0xc2, 0, 11, 8, h >> 8, h & 255, w >> 8, w & 255, 3, 0, 0,
]);
const riff = (chunk: string, body: number[]) => new Uint8Array([
  ...'RIFF'.split('').map((c) => c.charCodeAt(0)), 0, 0, 0, 0, ...'WEBP'.split('').map((c) => c.charCodeAt(0)),
  ...chunk.split('').map((c) => c.charCodeAt(0)), 0, 0, 0, 0, ...body, ...new Array(16).fill(0),
]);

describe('picture sizes from the header, before any decoding', () => {
  it.each([
    ['PNG', png(20_000, 20_000), { width: 20_000, height: 20_000 }],
    ['progressive JPEG after a fill byte', jpeg(4_000, 3_000), { width: 4_000, height: 3_000 }],
    ['lossy WebP', riff('VP8 ', [0, 0, 0, 0x9d, 0x01, 0x2a, 300 & 255, 300 >> 8, 100, 0]), { width: 300, height: 100 }],
    ['lossless WebP', riff('VP8L', [0x2f, 0xff, 0x3f, 0x00, 0x00]), { width: 16_384, height: 1 }],
    ['extended WebP', riff('VP8X', [0, 0, 0, 0, 0x0f, 0x27, 0, 0x0f, 0x27, 0]), { width: 10_000, height: 10_000 }],
    ['GIF', new TextEncoder().encode('GIF89a\x10\x00\x10\x00' + ' '.repeat(30)), null],
    ['truncated PNG', png(1, 1).subarray(0, 20), null],
    ['JPEG without a frame header', new Uint8Array([0xff, 0xd8, 0xff, 0xda, 0, 2]), null],
  ])('%s', (_name, bytes, size) => {
    expect(imageHeaderSize(bytes)).toEqual(size);
  });
});

describe('the file check before decoding', () => {
  const padded = (bytes: Uint8Array, size: number) => {
    const all = new Uint8Array(size);
    all.set(bytes);
    return all;
  };
  it.each([
    ['exactly 10,485,760 bytes', padded(png(300, 100), 10 * 1024 * 1024), 'image/png', true],
    ['one byte more', padded(png(300, 100), 10 * 1024 * 1024 + 1), 'image/png', false],
    ['exactly 100 million pixels', png(10_000, 10_000), 'image/png', true],
    ['one row more', png(10_000, 10_001), 'image/png', false],
    ['a JPEG camera photo', jpeg(6_000, 4_000), 'image/jpeg', true],
    ['a GIF', new TextEncoder().encode('GIF89a'), 'image/gif', false],
    ['a PNG named as WebP', png(10, 10), 'image/webp', true],
  ])('%s', async (_name, bytes, type, accepted) => {
    const check = checkAvatarFile(new File([bytes], 'f', { type }));
    if (accepted) await expect(check).resolves.toBeUndefined();
    else await expect(check).rejects.toThrow(AVATAR_REFUSAL);
  });
});

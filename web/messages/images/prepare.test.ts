import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  base64OfBytes, COMPRESS_REFUSAL, jpegWithinCap, MAX_JPEG_BYTES, PIXEL_REFUSAL, sendChatImage, SIZE_REFUSAL, targetSize, TYPE_REFUSAL,
} from './prepare';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const pngHeader = (w: number, h: number) => [
  0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, ...be32(w), ...be32(h), 8, 6, 0, 0, 0,
];
/**
 * A PNG header of w × h in a file that reports `size` bytes: the checks read the size and the
 * start only, and a real 30 MiB file would make the table slow (the browser tests send one).
 */
function pngFile(w: number, h: number, size = 64): File {
  const bytes = new Uint8Array(64);
  bytes.set(pngHeader(w, h));
  const file = new File([bytes], 'picture.png', { type: 'image/png' });
  Object.defineProperty(file, 'size', { value: size });
  return file;
}
/** A JPEG whose frame header of w × h comes after 320 KiB of metadata segments. */
function lateHeaderJpeg(w: number, h: number): File {
  const segment = new Uint8Array(2 + 0xffff);
  segment.set([0xff, 0xe1, 0xff, 0xff]);
  const frame = new Uint8Array([0xff, 0xc0, 0, 11, 8, h >> 8, h & 255, w >> 8, w & 255, 1, 1, 0x11, 0]);
  return new File([new Uint8Array([0xff, 0xd8]), segment, segment, segment, segment, segment, frame], 'late.jpg', { type: 'image/jpeg' });
}
const blobOf = (size: number) => new Blob([new Uint8Array(size)], { type: 'image/jpeg' });

describe('target size: the longer side at most 1,280, never enlarged, no side below 1', () => {
  it.each([
    [2560, 1440, 1280, 720],
    [1000, 3000, 427, 1280],
    [100, 50, 100, 50],
    [5000, 1, 1280, 1],
    [1280, 1280, 1280, 1280],
    [2560, 1441, 1280, 721], // 720.5 rounds up
  ])('%i × %i → %i × %i', (width, height, toWidth, toHeight) => {
    expect(targetSize(width, height)).toEqual({ width: toWidth, height: toHeight });
  });
});

describe('the quality ladder', () => {
  const over = MAX_JPEG_BYTES + 1;
  it.each([
    ['the first result that fits is taken', [1000], [0.8], 1000],
    ['exactly 524,288 bytes fits', [MAX_JPEG_BYTES], [0.8], MAX_JPEG_BYTES],
    ['no result goes on down', [null, 900], [0.8, 0.65], 900],
    ['too large goes on down to 0.35', [over, over, over, 10], [0.8, 0.65, 0.5, 0.35], 10],
  ] as const)('%s', async (_name, sizes, asked, chosen) => {
    const qualities: number[] = [];
    const blob = await jpegWithinCap(async (quality) => {
      const size = sizes[qualities.length];
      qualities.push(quality);
      return size === null || size === undefined ? null : blobOf(size);
    });
    expect(qualities).toEqual(asked);
    expect(blob.size).toBe(chosen);
  });

  it('refuses when even 0.35 is too large or gives nothing', async () => {
    const sizes = [over, null, over, null];
    let call = 0;
    await expect(jpegWithinCap(async () => {
      const size = sizes[call++];
      return size === null || size === undefined ? null : blobOf(size);
    })).rejects.toThrow(COMPRESS_REFUSAL);
    expect(call).toBe(4);
  });
});

describe('Base64 of the JPEG', () => {
  it.each([0, 1, 2, 3, 16_383, 16_384, 16_385, 50_000])('%i bytes match the standard alphabet with padding', (length) => {
    const bytes = Uint8Array.from({ length }, (_, i) => (i * 7919) & 255);
    expect(base64OfBytes(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });
});

/** A 2-D context that records what is drawn, in order. */
function recordingCanvas() {
  const drawn: unknown[][] = [];
  const context = {
    fillStyle: '',
    imageSmoothingEnabled: false,
    imageSmoothingQuality: 'low',
    fillRect: (...args: unknown[]) => drawn.push(['fillRect', context.fillStyle, ...args]),
    drawImage: (...args: unknown[]) => drawn.push(['drawImage', ...args]),
  };
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(context as unknown as CanvasRenderingContext2D);
  return drawn;
}

function fakeDecoder(width: number, height: number) {
  const bitmap = { width, height, close: vi.fn() };
  const decode = vi.fn(async () => bitmap);
  vi.stubGlobal('createImageBitmap', decode);
  return { bitmap, decode };
}

function fakeServer(answer: unknown = { message: { id: 'm1', user_id: 'u1', username: 'anna', body: 'Изображение', created_at: 't', image_id: 'i1' } }, status = 200) {
  const fetch = vi.fn(async () => new Response(JSON.stringify(answer), { status }));
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

describe('sendChatImage', () => {
  it('names the pixel cap in its own refusal, apart from the size cap', () => {
    expect(PIXEL_REFUSAL).toContain('пикселей');
    expect(PIXEL_REFUSAL).not.toBe(SIZE_REFUSAL);
  });

  it.each([
    ['a GIF', new File([new Uint8Array(64)], 'a.gif', { type: 'image/gif' }), TYPE_REFUSAL],
    ['a file without a type', new File([new Uint8Array(64)], 'a', { type: '' }), TYPE_REFUSAL],
    ['31,457,281 bytes', pngFile(10, 10, 31_457_281), SIZE_REFUSAL],
    ['a pixel bomb of 10,001 × 10,000', pngFile(10_001, 10_000), PIXEL_REFUSAL],
    ['a pixel bomb whose JPEG header comes after 256 KiB', lateHeaderJpeg(20_000, 20_000), PIXEL_REFUSAL],
    ['a PNG type over bytes no decoder here would read as one', new File([new Uint8Array(64)], 'a.png', { type: 'image/png' }), TYPE_REFUSAL],
  ])('refuses %s before decoding and sends nothing', async (_name, file, text) => {
    const { decode } = fakeDecoder(10, 10);
    const fetch = fakeServer();
    await expect(sendChatImage('http://s', 't', 'room:r', file)).rejects.toThrow(text);
    expect(decode).not.toHaveBeenCalled();
    expect(fetch).not.toHaveBeenCalled();
  });

  it('reads the whole file for a header that comes late', async () => {
    const { decode } = fakeDecoder(640, 480);
    fakeServer();
    recordingCanvas();
    await sendChatImage('http://s', 't', 'room:r', lateHeaderJpeg(640, 480), async () => blobOf(10));
    expect(decode).toHaveBeenCalledTimes(1);
  });

  it('takes a file of exactly 30 MiB and 100 million pixels to decoding', async () => {
    const { decode } = fakeDecoder(10_000, 10_000);
    fakeServer();
    recordingCanvas();
    await sendChatImage('http://s', 't', 'room:r', pngFile(10_000, 10_000, 31_457_280), async () => blobOf(10));
    expect(decode).toHaveBeenCalledTimes(1);
  });

  it('draws on white at the target size, posts the Base64 JPEG with the scope and releases the bitmap', async () => {
    const { bitmap } = fakeDecoder(2560, 1440);
    const fetch = fakeServer();
    const drawn = recordingCanvas();
    const sizes: [number, number, number][] = [];
    const jpeg = new Blob([new Uint8Array([0xff, 0xd8, 1, 2, 3])], { type: 'image/jpeg' });
    const message = await sendChatImage('http://s', 'tok', 'direct:c/1', pngFile(2560, 1440), async (canvas, quality) => {
      sizes.push([canvas.width, canvas.height, quality]);
      return quality === 0.8 ? blobOf(MAX_JPEG_BYTES + 1) : jpeg;
    });
    expect(drawn).toEqual([['fillRect', '#fff', 0, 0, 1280, 720], ['drawImage', bitmap, 0, 0, 1280, 720]]);
    expect(sizes).toEqual([[1280, 720, 0.8], [1280, 720, 0.65]]);
    const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('http://s/api/chat-images/send');
    expect(new Headers(init.headers).get('Authorization')).toBe('Bearer tok');
    expect(JSON.parse(String(init.body))).toEqual({ scope: 'direct:c/1', jpeg: '/9gBAgM=' });
    expect(message.image_id).toBe('i1');
    expect(bitmap.close).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['no JPEG small enough', async () => null, COMPRESS_REFUSAL, 200, {}],
    ["the server's refusal", async () => blobOf(10), 'Изображение должно быть JPEG', 400, { error: 'Изображение должно быть JPEG' }],
    ['a refusal without a text', async () => blobOf(10), 'HTTP 502', 502, {}],
    ['an answer without a message', async () => blobOf(10), 'Некорректный ответ сервера', 200, {}],
  ])('fails with %s and still releases the bitmap', async (_name, encode, text, status, answer) => {
    const { bitmap } = fakeDecoder(20, 20);
    fakeServer(answer, status);
    recordingCanvas();
    const failure = await sendChatImage('http://s', 't', 'room:r', pngFile(20, 20), encode).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).name).toBe('Error');
    expect((failure as Error).message).toBe(text);
    expect(bitmap.close).toHaveBeenCalledTimes(1);
  });

  it('passes a decoding failure on unchanged', async () => {
    const broken = new DOMException('The source image could not be decoded.', 'InvalidStateError');
    vi.stubGlobal('createImageBitmap', vi.fn(async () => { throw broken; }));
    const fetch = fakeServer();
    await expect(sendChatImage('http://s', 't', 'room:r', pngFile(20, 20))).rejects.toBe(broken);
    expect(fetch).not.toHaveBeenCalled();
  });
});

import { describe, expect, it } from 'vitest';
import { decodeUtf8, FallbackTextDecoder } from './utf8Decoder';

describe('fallback UTF-8 decoder', () => {
  it.each([
    ['C3 A9', [0xc3, 0xa9], '\u00e9'],
    ['C3 41 (cut by a non-continuation byte)', [0xc3, 0x41], '\ufffdA'],
    ['E0 80 80 (overlong)', [0xe0, 0x80, 0x80], '\ufffd'],
    ['ED A0 80 (surrogate)', [0xed, 0xa0, 0x80], '\ufffd'],
    ['F4 90 80 80 (above U+10FFFF)', [0xf4, 0x90, 0x80, 0x80], '\ufffd'],
    ['a lone 80', [0x80], '\ufffd'],
    ['C0 and F5 leads', [0xc0, 0xf5, 0x41], '\ufffd\ufffdA'],
    ['a sequence cut by the end', [0x41, 0xe2, 0x82], 'A\ufffd'],
    ['a four-byte character', [0xf0, 0x9f, 0x98, 0x80], '\u{1f600}'],
    ['Cyrillic', [0xd0, 0x9c, 0xd0, 0xb8, 0xd1, 0x80], 'Мир'],
  ])('%s', (_name, bytes, text) => {
    expect(decodeUtf8(new Uint8Array(bytes))).toBe(text);
  });

  it('gives the empty text without an argument and reads a view at its offset', () => {
    const decoder = new FallbackTextDecoder();
    expect(decoder.decode()).toBe('');
    expect(decoder.decode(new Uint8Array([0x41, 0x42, 0x43]).subarray(1, 2))).toBe('B');
  });
});

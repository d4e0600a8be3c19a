import { describe, expect, it } from 'vitest';
import { testToneWav } from './testTone';

const wav = new DataView(testToneWav());
const text = (offset: number, length: number) =>
  String.fromCharCode(...Array.from({ length }, (_, i) => wav.getUint8(offset + i)));

describe('the test tone', () => {
  it('is a 44,144-byte mono 16-bit PCM file at 22,050 Hz', () => {
    expect(wav.byteLength).toBe(44_144);
    expect([text(0, 4), text(8, 8), text(36, 4)]).toEqual(['RIFF', 'WAVEfmt ', 'data']);
    expect([
      wav.getUint32(4, true), wav.getUint32(16, true), wav.getUint16(20, true), wav.getUint16(22, true),
      wav.getUint32(24, true), wav.getUint32(28, true), wav.getUint16(32, true), wav.getUint16(34, true),
      wav.getUint32(40, true),
    ]).toEqual([44_136, 16, 1, 1, 22_050, 44_100, 2, 16, 44_100]);
  });

  // sin(2π·440·n/22050)·6500·min(1, n/300, (22050−n)/300), rounded: at n = 150 the fade-in
  // halves the −277.7 of full level; n = 11,025 falls on a zero of the sine.
  it.each([
    [0, 0],
    [150, -139],
    [300, -555],
    [11_025, 0],
    [22_049, -3],
  ])('sample %i is %i', (n, value) => {
    expect(wav.getInt16(44 + n * 2, true)).toBe(value);
  });
});

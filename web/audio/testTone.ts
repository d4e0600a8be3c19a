// The test tone as a WAV file: 1 s of a 440 Hz sine at 22,050 Hz, mono 16-bit, faded in and out
// over 300 samples so it starts and ends without a click.
const RATE = 22_050;
const FADE = 300;
const PEAK = 6_500;

export function testToneWav(): ArrayBuffer {
  const data = RATE * 2;
  const view = new DataView(new ArrayBuffer(44 + data));
  const text = (offset: number, value: string) => {
    for (let i = 0; i < value.length; i++) view.setUint8(offset + i, value.charCodeAt(i));
  };
  text(0, 'RIFF');
  view.setUint32(4, 36 + data, true);
  text(8, 'WAVEfmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, RATE, true);
  view.setUint32(28, RATE * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, data, true);
  for (let n = 0; n < RATE; n++) {
    const fade = Math.min(1, n / FADE, (RATE - n) / FADE);
    view.setInt16(44 + n * 2, Math.floor(Math.sin((2 * Math.PI * 440 * n) / RATE) * PEAK * fade + 0.5), true);
  }
  return view.buffer;
}

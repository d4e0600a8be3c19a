// A UTF-8 decoder for worklet scopes that have no TextDecoder; the DeepFilterNet glue turns its
// error texts into strings with it. Malformed input gives U+FFFD and never throws.

const REPLACEMENT = 0xfffd;

/** Sequence length, value bits and smallest allowed value for a lead byte; null when invalid. */
function lead(byte: number): [number, number, number] | null {
  if (byte >= 0xc2 && byte <= 0xdf) return [1, byte & 0x1f, 0x80];
  if (byte >= 0xe0 && byte <= 0xef) return [2, byte & 0x0f, 0x800];
  if (byte >= 0xf0 && byte <= 0xf4) return [3, byte & 0x07, 0x10000];
  return null;
}

export function decodeUtf8(input?: ArrayBufferView | ArrayBuffer): string {
  if (input === undefined) return '';
  const bytes = input instanceof ArrayBuffer
    ? new Uint8Array(input)
    : new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  const points: number[] = [];
  let i = 0;
  while (i < bytes.length) {
    const byte = bytes[i++]!;
    if (byte < 0x80) {
      points.push(byte);
      continue;
    }
    const start = lead(byte);
    if (!start) {
      points.push(REPLACEMENT);
      continue;
    }
    let [more, value] = start;
    const smallest = start[2];
    let cut = false;
    while (more > 0) {
      const next = bytes[i];
      // A cut sequence leaves the offending byte to start the next character.
      if (next === undefined || (next & 0xc0) !== 0x80) {
        cut = true;
        break;
      }
      value = (value << 6) | (next & 0x3f);
      i++;
      more--;
    }
    if (cut || value < smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) points.push(REPLACEMENT);
    else points.push(value);
  }
  let text = '';
  for (let p = 0; p < points.length; p += 4096) text += String.fromCodePoint(...points.slice(p, p + 4096));
  return text;
}

/** Stands in for the platform's TextDecoder: the label and options are ignored. */
export class FallbackTextDecoder {
  readonly encoding = 'utf-8';
  decode(input?: ArrayBufferView | ArrayBuffer): string {
    return decodeUtf8(input);
  }
}

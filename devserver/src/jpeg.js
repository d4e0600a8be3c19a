// @ts-check
// The width and height a JPEG's frame header names, found by walking its markers.

// Frame headers: every SOF marker but DHT (C4), JPG (C8) and DAC (CC).
const FRAME_MARKERS = new Set([0xc0, 0xc1, 0xc2, 0xc3, 0xc5, 0xc6, 0xc7, 0xc9, 0xca, 0xcb, 0xcd, 0xce, 0xcf]);

/**
 * The size from the first frame header after the start-of-image marker; null when the bytes
 * do not start as a JPEG or reach the scan or the end first.
 * @param {Buffer} bytes
 * @returns {{ width: number, height: number } | null}
 */
export function jpegFrameSize(bytes) {
  if (bytes.length < 4 || bytes[0] !== 0xff || bytes[1] !== 0xd8) return null;
  let at = 2;
  while (at + 4 <= bytes.length) {
    if (bytes[at] !== 0xff) return null;
    const marker = /** @type {number} */ (bytes[at + 1]);
    if (marker === 0xff) { at += 1; continue; }
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { at += 2; continue; }
    if (marker === 0xda || marker === 0xd9 || marker === 0xd8) return null;
    const length = bytes.readUInt16BE(at + 2);
    if (length < 2) return null;
    if (FRAME_MARKERS.has(marker)) {
      if (length < 8 || at + 9 > bytes.length) return null;
      return { width: bytes.readUInt16BE(at + 7), height: bytes.readUInt16BE(at + 5) };
    }
    at += 2 + length;
  }
  return null;
}

/**
 * The most scans a chat picture may have: the client's encoder writes one, progressive
 * encoders about ten. Each scan is a decoding pass over the whole picture.
 */
export const MAX_JPEG_SCANS = 16;

/**
 * The start-of-scan markers a decoder meets before the end-of-image marker. Segments are
 * skipped by their lengths; any other byte (entropy-coded data, stuffing, garbage) is
 * passed over up to the next marker, as decoders do.
 * @param {Buffer} bytes
 */
export function jpegScanCount(bytes) {
  let scans = 0;
  let at = 2;
  while (at + 1 < bytes.length) {
    const marker = /** @type {number} */ (bytes[at + 1]);
    if (bytes[at] !== 0xff || marker === 0xff) { at += 1; continue; }
    if (marker === 0xd9) break;
    if (marker === 0x00 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd8)) { at += 2; continue; }
    if (marker === 0xda) scans += 1;
    if (at + 4 > bytes.length) break;
    at += 2 + bytes.readUInt16BE(at + 2);
  }
  return scans;
}

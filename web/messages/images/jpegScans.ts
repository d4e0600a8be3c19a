// How many scans a received JPEG makes its decoder run: each is a pass over the whole
// picture, so a few thousand of them freeze the page.

/** The most scans a shown picture may have: the client's encoder writes one, progressive encoders about ten. */
export const MAX_JPEG_SCANS = 16;

/**
 * The start-of-scan markers before the end-of-image marker; bytes that start no JPEG give 0.
 * Segments are skipped by their lengths; any other byte (entropy-coded data, stuffing,
 * garbage) is passed over up to the next marker, as decoders do.
 */
export function jpegScanCount(bytes: Uint8Array): number {
  if (bytes[0] !== 0xff || bytes[1] !== 0xd8) return 0;
  let scans = 0;
  let at = 2;
  while (at + 1 < bytes.length) {
    const marker = bytes[at + 1]!;
    if (bytes[at] !== 0xff || marker === 0xff) { at += 1; continue; }
    if (marker === 0xd9) break;
    if (marker === 0x00 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd8)) { at += 2; continue; }
    if (marker === 0xda) scans += 1;
    if (at + 4 > bytes.length) break;
    at += 2 + ((bytes[at + 2]! << 8) | bytes[at + 3]!);
  }
  return scans;
}

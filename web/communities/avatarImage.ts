// Preparing a chosen picture as the 128 × 128 PNG the server keeps.

export const AVATAR_SIDE = 128;
export const MAX_AVATAR_FILE_BYTES = 10 * 1024 * 1024;
/** Larger pictures are refused before decoding: a small file can still decode into gigabytes. */
export const MAX_AVATAR_PIXELS = 100_000_000;
export const AVATAR_REFUSAL = 'Выберите PNG, JPEG или WebP до 10 МиБ';

const ACCEPTED_TYPES = new Set(['image/png', 'image/jpeg', 'image/webp']);

/** The centred square of a w × h picture; fractions of a pixel are kept. */
export function cropSquare(width: number, height: number): { x: number; y: number; size: number } {
  const size = Math.min(width, height);
  return { x: (width - size) / 2, y: (height - size) / 2, size };
}

const u16be = (b: Uint8Array, at: number) => (b[at]! << 8) | b[at + 1]!;
const u16le = (b: Uint8Array, at: number) => b[at]! | (b[at + 1]! << 8);
const u24le = (b: Uint8Array, at: number) => b[at]! | (b[at + 1]! << 8) | (b[at + 2]! << 16);
const u32be = (b: Uint8Array, at: number) => ((b[at]! << 24) >>> 0) + (b[at + 1]! << 16) + (b[at + 2]! << 8) + b[at + 3]!;
const ascii = (b: Uint8Array, at: number, length: number) => String.fromCharCode(...b.subarray(at, at + length));

type Size = { width: number; height: number };

function pngSize(b: Uint8Array): Size | null {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (b.length < 24 || signature.some((byte, i) => b[i] !== byte) || ascii(b, 12, 4) !== 'IHDR') return null;
  return { width: u32be(b, 16), height: u32be(b, 20) };
}

// Frame headers: every SOF marker but DHT (C4), JPG (C8) and DAC (CC).
const SOF = new Set([0xc0, 0xc1, 0xc2, 0xc3, 0xc5, 0xc6, 0xc7, 0xc9, 0xca, 0xcb, 0xcd, 0xce, 0xcf]);

function jpegSize(b: Uint8Array): Size | null {
  if (b.length < 4 || b[0] !== 0xff || b[1] !== 0xd8) return null;
  let at = 2;
  while (at + 4 <= b.length) {
    if (b[at] !== 0xff) return null;
    const marker = b[at + 1]!;
    if (marker === 0xff) { at += 1; continue; }
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { at += 2; continue; }
    if (marker === 0xda || marker === 0xd9) return null;
    const length = u16be(b, at + 2);
    if (length < 2) return null;
    if (SOF.has(marker)) {
      if (at + 9 > b.length) return null;
      return { width: u16be(b, at + 7), height: u16be(b, at + 5) };
    }
    at += 2 + length;
  }
  return null;
}

function webpSize(b: Uint8Array): Size | null {
  if (b.length < 30 || ascii(b, 0, 4) !== 'RIFF' || ascii(b, 8, 4) !== 'WEBP') return null;
  switch (ascii(b, 12, 4)) {
    case 'VP8 ':
      if (b[23] !== 0x9d || b[24] !== 0x01 || b[25] !== 0x2a) return null;
      return { width: u16le(b, 26) & 0x3fff, height: u16le(b, 28) & 0x3fff };
    case 'VP8L': {
      if (b[20] !== 0x2f) return null;
      const bits = (b[21]! | (b[22]! << 8) | (b[23]! << 16) | (b[24]! << 24)) >>> 0;
      return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
    }
    case 'VP8X':
      return { width: u24le(b, 24) + 1, height: u24le(b, 27) + 1 };
    default:
      return null;
  }
}

/** Width and height from a PNG, JPEG or WebP header; null for anything else. */
export function imageHeaderSize(bytes: Uint8Array): Size | null {
  return pngSize(bytes) ?? jpegSize(bytes) ?? webpSize(bytes);
}

/**
 * Refuses a file the avatar cannot take before anything is decoded: a type other than PNG,
 * JPEG or WebP, more than 10 MiB, a header that names no size, or more than 100 million pixels.
 */
export async function checkAvatarFile(file: File): Promise<void> {
  if (!ACCEPTED_TYPES.has(file.type) || file.size > MAX_AVATAR_FILE_BYTES) throw new Error(AVATAR_REFUSAL);
  const size = imageHeaderSize(new Uint8Array(await file.arrayBuffer()));
  if (size === null || size.width * size.height > MAX_AVATAR_PIXELS) throw new Error(AVATAR_REFUSAL);
}

function base64(bytes: Uint8Array): string {
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(binary);
}

/** The picture's centred square scaled to 128 × 128, as the Base64 text of a PNG. */
export async function avatarPng(file: File): Promise<string> {
  await checkAvatarFile(file);
  const bitmap = await createImageBitmap(file);
  const canvas = document.createElement('canvas');
  canvas.width = AVATAR_SIDE;
  canvas.height = AVATAR_SIDE;
  try {
    const context = canvas.getContext('2d');
    if (context === null) throw new Error('Canvas недоступен');
    const { x, y, size } = cropSquare(bitmap.width, bitmap.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'high';
    context.drawImage(bitmap, x, y, size, size, 0, 0, AVATAR_SIDE, AVATAR_SIDE);
  } finally {
    bitmap.close();
  }
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (blob === null) throw new Error('Не удалось подготовить изображение');
  return base64(new Uint8Array(await blob.arrayBuffer()));
}

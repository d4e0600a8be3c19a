// Preparing a chosen picture as the 128 × 128 PNG the server keeps.
import { imageHeaderSize, MAX_DECODED_PIXELS } from '../core/imageHeader';

export const AVATAR_SIDE = 128;
export const MAX_AVATAR_FILE_BYTES = 10 * 1024 * 1024;
export const AVATAR_REFUSAL = 'Выберите PNG, JPEG или WebP до 10 МиБ';

const ACCEPTED_TYPES = new Set(['image/png', 'image/jpeg', 'image/webp']);

/** The centred square of a w × h picture; fractions of a pixel are kept. */
export function cropSquare(width: number, height: number): { x: number; y: number; size: number } {
  const size = Math.min(width, height);
  return { x: (width - size) / 2, y: (height - size) / 2, size };
}

/**
 * Refuses a file the avatar cannot take before anything is decoded: a type other than PNG,
 * JPEG or WebP, more than 10 MiB, a header that names no size, or more than 100 million pixels.
 */
export async function checkAvatarFile(file: File): Promise<void> {
  if (!ACCEPTED_TYPES.has(file.type) || file.size > MAX_AVATAR_FILE_BYTES) throw new Error(AVATAR_REFUSAL);
  const size = imageHeaderSize(new Uint8Array(await file.arrayBuffer()));
  if (size === null || size.width * size.height > MAX_DECODED_PIXELS) throw new Error(AVATAR_REFUSAL);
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

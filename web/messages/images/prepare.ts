// Turning one picture file into the small JPEG a chat message carries, and posting it.
import { apiRequest } from '../../core/api';
import { imageHeaderSize, MAX_DECODED_PIXELS } from '../../core/imageHeader';
import { isChatMessage, type ChatMessage } from '../../core/protocol';

export const CHAT_PICTURE_TYPES: readonly string[] = ['image/png', 'image/jpeg', 'image/webp'];
export const MAX_SOURCE_BYTES = 31_457_280;
export const MAX_JPEG_BYTES = 524_288;
export const MAX_SIDE = 1280;
/** Tried from the best down; the first result within the cap is sent. */
export const JPEG_QUALITIES: readonly number[] = [0.8, 0.65, 0.5, 0.35];
const HEADER_PREFIX_BYTES = 256 * 1024;

export const TYPE_REFUSAL = 'Выберите PNG, JPEG или WebP';
export const SIZE_REFUSAL = 'Исходное изображение слишком большое для обработки (до 30 МиБ)';
export const PIXEL_REFUSAL = 'Исходное изображение слишком большое для обработки (до 100 млн пикселей)';
export const COMPRESS_REFUSAL = 'Не удалось сжать изображение';

/** Encodes the prepared canvas at one quality; null when the platform gives nothing. */
export type JpegEncoder = (canvas: HTMLCanvasElement, quality: number) => Promise<Blob | null>;

export function isChatPicture(file: File): boolean {
  return CHAT_PICTURE_TYPES.includes(file.type);
}

/** The longer side down to 1,280 at most, never enlarged, no side below 1 pixel. */
export function targetSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, MAX_SIDE / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/** The first encoding down the quality ladder that fits the cap. */
export async function jpegWithinCap(encode: (quality: number) => Promise<Blob | null>): Promise<Blob> {
  for (const quality of JPEG_QUALITIES) {
    const blob = await encode(quality);
    if (blob !== null && blob.size <= MAX_JPEG_BYTES) return blob;
  }
  throw new Error(COMPRESS_REFUSAL);
}

/** Standard Base64 with padding, gathered in slices so no one step takes the whole picture. */
export function base64OfBytes(bytes: Uint8Array): string {
  let binary = '';
  for (let at = 0; at < bytes.length; at += 16_384) binary += String.fromCharCode(...bytes.subarray(at, at + 16_384));
  return btoa(binary);
}

const canvasJpeg: JpegEncoder = (canvas, quality) =>
  new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', quality));

/**
 * Refuses what must not be decoded: another type, more than 30 MiB, or a header that names no
 * size or more than 100 million pixels (a content the three decoders would not read as such
 * goes no further either).
 */
async function checkSource(file: File): Promise<void> {
  if (!isChatPicture(file)) throw new Error(TYPE_REFUSAL);
  if (file.size > MAX_SOURCE_BYTES) throw new Error(SIZE_REFUSAL);
  // Reading a whole large file costs a good part of its decoding; the header is near the start
  // unless metadata comes first, so the whole file is read only then.
  let size = imageHeaderSize(new Uint8Array(await file.slice(0, HEADER_PREFIX_BYTES).arrayBuffer()));
  if (size === null && file.size > HEADER_PREFIX_BYTES) size = imageHeaderSize(new Uint8Array(await file.arrayBuffer()));
  if (size === null) throw new Error(TYPE_REFUSAL);
  if (size.width * size.height > MAX_DECODED_PIXELS) throw new Error(PIXEL_REFUSAL);
}

/** A white-backed JPEG of at most 1,280 pixels a side and 524,288 bytes. */
export async function prepareChatJpeg(file: File, encode: JpegEncoder = canvasJpeg): Promise<Blob> {
  await checkSource(file);
  const bitmap = await createImageBitmap(file);
  try {
    const { width, height } = targetSize(bitmap.width, bitmap.height);
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    if (context === null) throw new Error('Canvas недоступен');
    context.fillStyle = '#fff';
    context.fillRect(0, 0, width, height);
    context.drawImage(bitmap, 0, 0, width, height);
    return await jpegWithinCap((quality) => encode(canvas, quality));
  } finally {
    bitmap.close();
  }
}

/** Prepares the picture and posts it into the scope; resolves with the new image message. */
export async function sendChatImage(
  base: string, token: string, scope: string, file: File, encode: JpegEncoder = canvasJpeg,
): Promise<ChatMessage> {
  const jpeg = await prepareChatJpeg(file, encode);
  const answer = await apiRequest<{ message?: unknown }>(base, '/api/chat-images/send', token, {
    scope, jpeg: base64OfBytes(new Uint8Array(await jpeg.arrayBuffer())),
  });
  if (!isChatMessage(answer.message)) throw new Error('Некорректный ответ сервера');
  return answer.message;
}

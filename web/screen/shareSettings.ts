// The picture size and frame rate of a screen share, and the stored choice the dialog starts from
// (this module alone reads and writes it).
export type ShareHeight = 480 | 720 | 1080 | 'source';
export type ShareFps = 10 | 15 | 30 | 60;

export interface ShareSettings {
  height: ShareHeight;
  fps: ShareFps;
}

export const NEED_CALL = 'Сначала подключитесь к звонку';
export const SCREEN_CAPTURE_UNAVAILABLE = 'Захват экрана недоступен';

export const SHARE_KEY = 'quorvane.share';
export const SHARE_HEIGHTS: readonly ShareHeight[] = [480, 720, 1080, 'source'];
export const SHARE_FPS: readonly ShareFps[] = [10, 15, 30, 60];

export function defaultShareSettings(): ShareSettings {
  return { height: 720, fps: 15 };
}

/** The stored choice, each field checked by itself; never fails. */
export function loadShareSettings(): ShareSettings {
  try {
    const stored = JSON.parse(localStorage.getItem(SHARE_KEY) ?? '{}') as { height?: unknown; fps?: unknown };
    // Exact matches only: the text "720" is not the number 720.
    const { height, fps } = stored;
    return {
      height: SHARE_HEIGHTS.find((known) => known === height) ?? 720,
      fps: SHARE_FPS.find((known) => known === fps) ?? 15,
    };
  } catch {
    // Unreadable text, or a stored null whose fields cannot be read.
    return defaultShareSettings();
  }
}

/** Keeps the choice the next dialog starts from; raises when storage refuses it. */
export function storeShareSettings({ height, fps }: ShareSettings): void {
  localStorage.setItem(SHARE_KEY, JSON.stringify({ height, fps }));
}

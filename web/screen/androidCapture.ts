// The Android host's screen as a video track: its JPEG images drawn on a canvas that is
// captured as a stream. The host hands one image per window event.
import { invokeHost } from '../core/host';
import type { ShareSettings } from './shareSettings';

export const SCREEN_FRAME_EVENT = 'quorvane-screen-frame';
export const SCREEN_ENDED_EVENT = 'quorvane-screen-ended';
export const FIRST_FRAME_TIMEOUT_MS = 15_000;

export const CANVAS_CAPTURE_MISSING = 'Обновите Android System WebView: захват Canvas недоступен';
export const NO_FRAME_CONTEXT = 'Не удалось создать видеокадр';
export const START_CANCELLED = 'Запуск отменён';
export const START_CANCELLED_WAITING = 'Запуск трансляции отменён';
export const ENDED_BY_SYSTEM = 'Трансляция остановлена системой';
export const NO_FRAMES = 'Не получены кадры экрана. Повторите системное разрешение.';

export interface AndroidCapture {
  stream: MediaStream;
  /** Ends the capture; only the first call acts. */
  stop: () => void;
}

type FrameTrack = MediaStreamTrack & { requestFrame?: () => void };

export async function startAndroidScreenCapture(
  settings: ShareSettings,
  onEnded: () => void,
  signal?: AbortSignal,
): Promise<AndroidCapture> {
  const canvas = document.createElement('canvas');
  canvas.width = 2;
  canvas.height = 2;
  if (typeof canvas.captureStream !== 'function') throw new Error(CANVAS_CAPTURE_MISSING);
  const context = canvas.getContext('2d', { alpha: false });
  if (!context) throw new Error(NO_FRAME_CONTEXT);
  const paint = (image: HTMLImageElement) => context.drawImage(image, 0, 0);
  const stream = canvas.captureStream(settings.fps);

  let stopped = false;
  let decoding = false;
  let drawn = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let fulfil!: () => void;
  let fail!: (failure: Error) => void;
  const ready = new Promise<void>((resolve, reject) => { fulfil = resolve; fail = reject; });
  // A failure after the start settled (or before it is awaited) must not go unobserved.
  ready.catch(() => undefined);

  const stop = () => {
    if (stopped) return;
    stopped = true;
    if (timer !== null) clearTimeout(timer);
    signal?.removeEventListener('abort', onAbort);
    window.removeEventListener(SCREEN_FRAME_EVENT, onFrame);
    window.removeEventListener(SCREEN_ENDED_EVENT, onHostEnd);
    for (const track of stream.getTracks()) track.stop();
    invokeHost('android_screen_stop').catch(() => undefined);
  };

  function onAbort() {
    fail(new Error(START_CANCELLED_WAITING));
    stop();
  }

  function onHostEnd(event: Event) {
    const reason = event instanceof CustomEvent && typeof event.detail === 'string' ? event.detail : '';
    if (!drawn) fail(new Error(reason || ENDED_BY_SYSTEM));
    stop();
    onEnded();
  }

  function onFrame(event: Event) {
    const data: unknown = event instanceof CustomEvent ? event.detail : null;
    // No queue: an image that comes while one decodes is dropped.
    if (stopped || decoding || typeof data !== 'string') return;
    decoding = true;
    const image = new Image();
    image.src = `data:image/jpeg;base64,${data}`;
    image.decode().then(() => {
      decoding = false;
      if (stopped) return;
      if (canvas.width !== image.naturalWidth || canvas.height !== image.naturalHeight) {
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
      }
      paint(image);
      (stream.getVideoTracks()[0] as FrameTrack | undefined)?.requestFrame?.();
      if (!drawn) {
        drawn = true;
        if (timer !== null) clearTimeout(timer);
        timer = null;
        fulfil();
      }
    }, () => { decoding = false; });
  }

  if (signal?.aborted) {
    stop();
    throw new Error(START_CANCELLED);
  }
  signal?.addEventListener('abort', onAbort, { once: true });
  window.addEventListener(SCREEN_FRAME_EVENT, onFrame);
  window.addEventListener(SCREEN_ENDED_EVENT, onHostEnd);
  try {
    const started = invokeHost('android_screen_start', { height: settings.height === 'source' ? 0 : settings.height, fps: settings.fps })
      .then(() => {
        if (!drawn && !stopped) timer = setTimeout(() => fail(new Error(NO_FRAMES)), FIRST_FRAME_TIMEOUT_MS);
        return ready;
      });
    // The first image may come before the command answers; it completes the start at once.
    await Promise.race([started, ready]);
  } catch (failure) {
    stop();
    throw failure;
  }
  return { stream, stop };
}

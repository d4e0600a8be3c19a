// What a share asks of the display capture, and the caps on every sender of its track.
import type { ShareSettings } from './shareSettings';

/** No sound; the size asked for is a 16:9 picture of the chosen height, unless "source". */
export function shareConstraints({ height, fps }: ShareSettings): DisplayMediaStreamOptions {
  const frameRate = { ideal: fps, max: fps };
  if (height === 'source') return { audio: false, video: { frameRate } };
  const width = (height * 16) / 9;
  return {
    audio: false,
    video: { width: { ideal: width, max: width }, height: { ideal: height, max: height }, frameRate },
  };
}

const BASE_BITRATE: Record<string, number> = { source: 12_000_000, 1080: 4_500_000, 720: 2_500_000 };

export interface ScreenCaps {
  maxBitrate: number;
  maxFramerate: number;
}

export function screenCaps({ height, fps }: ShareSettings): ScreenCaps {
  const base = BASE_BITRATE[String(height)] ?? 1_000_000;
  const factor = fps === 60 ? 2 : fps === 30 ? 1.5 : 1;
  return { maxBitrate: Math.round(base * factor), maxFramerate: fps };
}

/**
 * The shared track's surface as the platform reports it, or "unknown". Chromium 102 reports
 * none; there a device id starting "screen:" is a whole monitor.
 */
export function shareSurface(track: MediaStreamTrack | null): string {
  if (!track) return 'unknown';
  const settings = track.getSettings() as MediaTrackSettings & { displaySurface?: string };
  if (typeof settings.displaySurface === 'string' && settings.displaySurface !== '') return settings.displaySurface;
  return settings.deviceId?.startsWith('screen:') ? 'monitor' : 'unknown';
}

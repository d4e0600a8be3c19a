import { describe, expect, it } from 'vitest';
import type { ShareSettings } from './shareSettings';
import { screenCaps, shareConstraints, shareSurface } from './screenCaps';

describe('the capture constraints', () => {
  it.each([
    [480, 853.3333333333334],
    [720, 1280],
    [1080, 1920],
  ] as const)('%i lines ask for an unrounded 16:9 width as ideal and maximum', (height, width) => {
    expect(shareConstraints({ height, fps: 15 })).toEqual({
      audio: false,
      video: { width: { ideal: width, max: width }, height: { ideal: height, max: height }, frameRate: { ideal: 15, max: 15 } },
    });
  });

  it('"source" limits only the frame rate', () => {
    expect(shareConstraints({ height: 'source', fps: 60 })).toEqual({ audio: false, video: { frameRate: { ideal: 60, max: 60 } } });
  });
});

describe('the sender caps', () => {
  it.each<[ShareSettings, number]>([
    [{ height: 720, fps: 30 }, 3_750_000],
    [{ height: 'source', fps: 60 }, 24_000_000],
    [{ height: 480, fps: 15 }, 1_000_000],
    [{ height: 1080, fps: 10 }, 4_500_000],
    [{ height: 480, fps: 60 }, 2_000_000],
  ])('%o caps at %i bit/s and its own frame rate', (settings, maxBitrate) => {
    expect(screenCaps(settings)).toEqual({ maxBitrate, maxFramerate: settings.fps });
  });
});

const track = (settings: Record<string, string>) => ({ getSettings: () => settings }) as unknown as MediaStreamTrack;

describe('the share surface', () => {
  it.each([
    ['nothing shared', null, 'unknown'],
    ['a reported monitor', track({ displaySurface: 'monitor', deviceId: 'window:1:0' }), 'monitor'],
    ['a reported window', track({ displaySurface: 'window' }), 'window'],
    ['no surface, a screen device', track({ deviceId: 'screen:372:0' }), 'monitor'],
    ['no surface, a window device', track({ deviceId: 'window:5:0' }), 'unknown'],
    ['a canvas capture', track({}), 'unknown'],
  ])('%s', (_name, shared, surface) => {
    expect(shareSurface(shared)).toBe(surface);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installHost, type StandInHost } from '../testing/hostBridge';
import {
  ENDED_BY_SYSTEM, FIRST_FRAME_TIMEOUT_MS, NO_FRAMES, SCREEN_ENDED_EVENT, SCREEN_FRAME_EVENT, START_CANCELLED,
  START_CANCELLED_WAITING, startAndroidScreenCapture,
} from './androidCapture';

// The host's capture is a fake bridge; images are decoded by a stand-in whose answers the
// test gives one by one, so "an image decodes meanwhile" is a state, not a race.
interface Decode { src: string; image: HTMLImageElement; resolve: () => void; reject: () => void }
let decodes: Decode[];
let host: StandInHost;
let startAnswer: { resolve: (value: unknown) => void; reject: (failure: unknown) => void };
let track: { stop: ReturnType<typeof vi.fn>; requestFrame: ReturnType<typeof vi.fn> };
let canvases: HTMLCanvasElement[];
let draw: ReturnType<typeof vi.fn>;

beforeEach(() => {
  vi.useFakeTimers();
  decodes = [];
  canvases = [];
  draw = vi.fn();
  track = { stop: vi.fn(), requestFrame: vi.fn() };
  const stream = { getTracks: () => [track], getVideoTracks: () => [track] };
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    canvases.push(this);
    return { drawImage: draw } as never;
  });
  Object.assign(HTMLCanvasElement.prototype, { captureStream: vi.fn(() => stream) });
  Object.assign(HTMLImageElement.prototype, {
    decode(this: HTMLImageElement) {
      return new Promise<void>((resolve, reject) => {
        const [width, height] = this.src.split(',')[1]!.split('x').map(Number);
        decodes.push({
          src: this.src, image: this, reject,
          resolve: () => {
            Object.defineProperties(this, { naturalWidth: { value: width }, naturalHeight: { value: height } });
            resolve();
          },
        });
      });
    },
  });
  host = installHost({ android_screen_start: () => new Promise((resolve, reject) => { startAnswer = { resolve, reject }; }) });
});

afterEach(() => {
  // Ends whatever capture a test left running, so its listeners do not see the next test's events.
  window.dispatchEvent(new CustomEvent(SCREEN_ENDED_EVENT, { detail: '' }));
  vi.useRealTimers();
  vi.restoreAllMocks();
  host.remove();
  delete (HTMLCanvasElement.prototype as { captureStream?: unknown }).captureStream;
});

const frame = (detail: unknown) => window.dispatchEvent(new CustomEvent(SCREEN_FRAME_EVENT, { detail }));
const hostEnd = (detail: string) => window.dispatchEvent(new CustomEvent(SCREEN_ENDED_EVENT, { detail }));
const stops = () => host.named('android_screen_stop').length;
const settle = () => vi.advanceTimersByTimeAsync(0);

function start(height: 480 | 'source' = 480, signal?: AbortSignal) {
  const onEnded = vi.fn();
  const result = startAndroidScreenCapture({ height, fps: 15 }, onEnded, signal);
  const outcome = result.then((capture) => ({ capture, failure: null }), (failure: Error) => ({ capture: null, failure }));
  return { onEnded, outcome };
}

describe('the Android screen capture', () => {
  it('starts with the height and rate, and completes on the first drawn image, sized to it', async () => {
    const { outcome } = start();
    expect(host.calls).toContainEqual({ name: 'android_screen_start', args: { height: 480, fps: 15 } });
    startAnswer.resolve(null);
    await settle();
    frame('640x360');
    decodes[0]!.resolve();
    const { capture } = await outcome;
    expect(capture).not.toBeNull();
    expect([canvases[0]!.width, canvases[0]!.height]).toEqual([640, 360]);
    expect(draw).toHaveBeenCalledTimes(1);
    expect(track.requestFrame).toHaveBeenCalledTimes(1);
    // The timer was cleared with the first image: nothing fails later.
    await vi.advanceTimersByTimeAsync(FIRST_FRAME_TIMEOUT_MS);
    expect(stops()).toBe(0);
  });

  it('"source" asks the host for height 0', async () => {
    start('source');
    expect(host.calls).toContainEqual({ name: 'android_screen_start', args: { height: 0, fps: 15 } });
  });

  it('the first image before the command answers completes the start with no timeout', async () => {
    const { outcome } = start();
    frame('320x200');
    decodes[0]!.resolve();
    expect((await outcome).capture).not.toBeNull();
    startAnswer.resolve(null);
    await vi.advanceTimersByTimeAsync(FIRST_FRAME_TIMEOUT_MS * 2);
    expect(stops()).toBe(0);
  });

  it('drops a non-text image and an image that comes while one decodes, then takes the next', async () => {
    const { outcome } = start();
    frame(42);
    expect(decodes).toHaveLength(0);
    frame('100x50');
    frame('200x100');
    expect(decodes).toHaveLength(1);
    decodes[0]!.reject();
    await settle();
    frame('300x150');
    expect(decodes.map((decode) => decode.src)).toEqual(['data:image/jpeg;base64,100x50', 'data:image/jpeg;base64,300x150']);
    decodes[1]!.resolve();
    expect((await outcome).capture).not.toBeNull();
    expect(canvases[0]!.width).toBe(300);
  });

  it('an image whose size is unchanged keeps the canvas as it is', async () => {
    const { outcome } = start();
    frame('2x2');
    decodes[0]!.resolve();
    await outcome;
    const widthSetter = vi.spyOn(canvases[0]!, 'width', 'set');
    frame('2x2');
    decodes[1]!.resolve();
    await settle();
    expect(widthSetter).not.toHaveBeenCalled();
    expect(draw).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['an empty reason', '', ENDED_BY_SYSTEM],
    ['the host\'s reason', 'Разрешение отозвано', 'Разрешение отозвано'],
  ])('an end before the first image with %s fails the start, stops once and still ends the share', async (_name, reason, text) => {
    const { outcome, onEnded } = start();
    hostEnd(reason);
    expect((await outcome).failure?.message).toBe(text);
    expect(stops()).toBe(1);
    expect(track.stop).toHaveBeenCalledTimes(1);
    expect(onEnded).toHaveBeenCalledTimes(1);
  });

  it('an end after the first image ends the share and fails nothing', async () => {
    const { outcome, onEnded } = start();
    frame('10x10');
    decodes[0]!.resolve();
    const { capture } = await outcome;
    hostEnd('');
    expect(onEnded).toHaveBeenCalledTimes(1);
    expect(stops()).toBe(1);
    capture!.stop();
    expect(stops()).toBe(1);
    frame('10x10');
    expect(decodes).toHaveLength(1);
  });

  it('no image within the time after the answer fails with the permission hint', async () => {
    const { outcome } = start();
    startAnswer.resolve(null);
    await vi.advanceTimersByTimeAsync(FIRST_FRAME_TIMEOUT_MS - 1);
    expect(stops()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect((await outcome).failure?.message).toBe(NO_FRAMES);
    expect(stops()).toBe(1);
  });

  it('a refused command fails with the host\'s text and stops', async () => {
    const { outcome } = start();
    startAnswer.reject(new Error('Доступно только на Android'));
    expect((await outcome).failure?.message).toBe('Доступно только на Android');
    expect(stops()).toBe(1);
  });

  it('an abort while waiting ends the wait at once', async () => {
    const abort = new AbortController();
    const { outcome } = start(480, abort.signal);
    abort.abort();
    expect((await outcome).failure?.message).toBe(START_CANCELLED_WAITING);
    expect(stops()).toBe(1);
    startAnswer.resolve(null);
    await vi.advanceTimersByTimeAsync(FIRST_FRAME_TIMEOUT_MS);
    expect(stops()).toBe(1);
  });

  it('a signal aborted before the call never asks the host to start', async () => {
    const abort = new AbortController();
    abort.abort();
    const { outcome } = start(480, abort.signal);
    expect((await outcome).failure?.message).toBe(START_CANCELLED);
    expect(host.calls.map(({ name }) => name)).toEqual(['android_screen_stop']);
  });

  it('calling stop twice sends one stop to the host', async () => {
    const { outcome } = start();
    frame('4x4');
    decodes[0]!.resolve();
    const { capture } = await outcome;
    capture!.stop();
    capture!.stop();
    expect(stops()).toBe(1);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { FakeSession } from '../../testing/session';
import { registerSubsystem } from '../../core/registry';
import { appStore, patchSlice, resetStore } from '../../core/store';
import { screenSubsystem } from '..';
import { controlSubsystem } from '.';
import {
  handleRemoteClick, handleRemoteKey, handleRemotePointerMove, handleRemoteWheel, remoteVideoRef, toVideoFraction,
} from './remoteInput';
import { plugFileRecipient, standInSession } from '../../testing/store';

let sendData: Mock<FakeSession['sendData']>;
let clock: number;
let unplug: () => void;

// The shown screen is the screen subsystem's, the peer shown first the files' chosen recipient.
registerSubsystem({ name: 'screen-slices', slices: screenSubsystem.slices });
plugFileRecipient();

// A 400 x 300 element at (10, 20); its picture's size is the row's.
function videoOf(videoWidth: number, videoHeight: number): HTMLVideoElement {
  const video = document.createElement('video');
  Object.defineProperty(video, 'videoWidth', { value: videoWidth });
  Object.defineProperty(video, 'videoHeight', { value: videoHeight });
  video.getBoundingClientRect = () => ({ left: 10, top: 20, width: 400, height: 300 }) as DOMRect;
  return video;
}

const pointer = (clientX: number, clientY: number, button = 0) => ({ clientX, clientY, button, preventDefault: vi.fn() });
const sentInputs = () => sendData.mock.calls.map(([, message]) => (message as { event: unknown }).event);

beforeEach(() => {
  resetStore();
  unplug = registerSubsystem(controlSubsystem);
  sendData = vi.fn();
  patchSlice('link', { session: standInSession({ sendData }) });
  patchSlice('screen', { screenStreams: new Map([['bob', {} as MediaStream]]) });
  patchSlice('files', { selectedPeer: 'bob' });
  patchSlice('control', { controllingLink: { peer: 'bob', session: 's1' } });
  remoteVideoRef.current = videoOf(1600, 900);
  clock += 10_000;
  vi.spyOn(performance, 'now').mockImplementation(() => clock);
});
clock = 0;

afterEach(() => {
  unplug();
  vi.restoreAllMocks();
});

describe('the pointer in the shown picture', () => {
  // 1600 x 900 fills the width: 225 px high with 37.5 px bars above and below.
  // 300 x 900 fills the height: 100 px wide with 150 px bars beside.
  it.each<[string, [number, number], number, number, { x: number; y: number } | null]>([
    ['the bar above a wide picture', [1600, 900], 210, 50, null],
    ['the top left corner', [1600, 900], 10, 57.5, { x: 0, y: 0 }],
    ['the bottom right corner', [1600, 900], 410, 282.5, { x: 1, y: 1 }],
    ['the centre', [1600, 900], 210, 170, { x: 0.5, y: 0.5 }],
    ['the bar beside a tall picture', [300, 900], 100, 170, null],
    ['the left edge of a tall picture', [300, 900], 160, 20, { x: 0, y: 0 }],
    ['no picture yet', [0, 0], 210, 170, null],
  ])('%s', (_, [width, height], x, y, expected) => {
    remoteVideoRef.current = videoOf(width, height);
    expect(toVideoFraction(pointer(x, y))).toEqual(expected);
  });
});

describe('input from the panel video', () => {
  it('sends at most one move every 35 ms and never a skipped one later', () => {
    const move = (at: number, x = 210) => {
      clock += at;
      handleRemotePointerMove(pointer(x, 170) as never);
    };
    move(0);
    move(34);
    move(1);
    move(35, 0);
    move(20);
    move(15);
    // 0 sent; 34 skipped; 35 sent; the bar at 70 takes the time; 90 skipped; 105 sent.
    expect(sentInputs()).toEqual([
      { kind: 'move', x: 0.5, y: 0.5 }, { kind: 'move', x: 0.5, y: 0.5 }, { kind: 'move', x: 0.5, y: 0.5 },
    ]);
    expect(sendData.mock.calls[0]).toEqual(['bob', { kind: 'control.input', session: 's1', event: { kind: 'move', x: 0.5, y: 0.5 } }]);
  });

  it.each([[0, 'left'], [1, 'left'], [2, 'right']])('button %i clicks %s and keeps the menu away', (button, name) => {
    const event = pointer(210, 170, button);
    handleRemoteClick(event as never);
    expect(event.preventDefault).toHaveBeenCalled();
    expect(sentInputs()).toEqual([{ kind: 'click', x: 0.5, y: 0.5, button: name }]);
  });

  it('a click before the picture arrives sends nothing and keeps its default', () => {
    remoteVideoRef.current = videoOf(0, 0);
    const event = pointer(210, 170);
    handleRemoteClick(event as never);
    expect(event.preventDefault).not.toHaveBeenCalled();
    expect(sendData).not.toHaveBeenCalled();
  });

  it.each([[3, 0, 2], [-1, 0, -2], [0, 5, 0]])('a wheel turn %d, %d scrolls by %d', (deltaY, deltaX, delta) => {
    handleRemoteWheel({ deltaY, deltaX } as never);
    expect(sentInputs()).toEqual([{ kind: 'scroll', delta }]);
  });

  it.each<[string, Partial<KeyboardEvent>, string | null]>([
    ['Ctrl+C', { key: 'c', ctrlKey: true }, null],
    ['Shift+A', { key: 'A', shiftKey: true }, 'A'],
    ['Enter', { key: 'Enter' }, 'Enter'],
    ['F5', { key: 'F5' }, null],
    ['the space', { key: ' ' }, ' '],
    ['a tilde', { key: '~' }, '~'],
    ['a Cyrillic letter', { key: 'ж' }, 'ж'],
    ['a capital Cyrillic letter', { key: 'Ё', shiftKey: true }, 'Ё'],
    ['an accented letter', { key: 'é' }, 'é'],
    ['a character outside the basic multilingual plane', { key: '😀' }, null],
    ['a control character', { key: '\u0085' }, null],
    ['Home', { key: 'Home' }, null],
  ])('%s', (_, keys, sent) => {
    const event = { ctrlKey: false, altKey: false, metaKey: false, shiftKey: false, ...keys, preventDefault: vi.fn() };
    handleRemoteKey(event as never);
    expect(sentInputs()).toEqual(sent === null ? [] : [{ kind: 'key', key: sent }]);
    expect(event.preventDefault).toHaveBeenCalledTimes(sent === null ? 0 : 1);
  });

  it('drops input measured on another peer\'s screen', () => {
    patchSlice('control', { controllingLink: { peer: 'carol', session: 's2' } });
    handleRemoteWheel({ deltaY: 1 } as never);
    expect(sendData).not.toHaveBeenCalled();
    expect(appStore.getState().control.controllingLink).toEqual({ peer: 'carol', session: 's2' });
  });

  it('a send that throws ends the control silently', () => {
    sendData.mockImplementation(() => { throw new Error('P2P-канал ещё не подключён'); });
    handleRemoteKey({ key: 'A', preventDefault: vi.fn() } as never);
    expect(appStore.getState().control.controllingLink).toBeNull();
    expect(appStore.getState().notice.toast).toBe('');
  });
});

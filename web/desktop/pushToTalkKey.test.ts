import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { FakeSession } from '../testing/session';
import { appStore, patchSlice, resetStore } from '../core/store';
import { bindPushToTalkKey, pttRefusal, REPEAT_PAIR_MS } from './pushToTalkKey';
import { installHost, type StandInHost } from '../testing/hostBridge';
import { plugOwnVoice, standInSession } from '../testing/store';

let bridge: StandInHost;
let pushToTalk: Mock<FakeSession['pushToTalk']>;
let release: () => void = () => undefined;
// The push-to-talk state is the calls subsystem's own voice.
let unplugVoice: () => void;

const flush = () => vi.runAllTimersAsync();
// A keyup ends talking once no keydown of a repeat pair followed it.
const pairGap = () => vi.advanceTimersByTime(REPEAT_PAIR_MS);
const key = (type: string, init: KeyboardEventInit, target: EventTarget = window) => {
  const event = new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
};
const pressed = () => appStore.getState().voice.pttPressed;

beforeEach(() => {
  vi.useFakeTimers();
  unplugVoice = plugOwnVoice();
  resetStore();
  bridge = installHost();
  pushToTalk = vi.fn();
  patchSlice('link', { session: standInSession({ pushToTalk }) });
});

afterEach(() => {
  release();
  bridge.remove();
  document.body.innerHTML = '';
  unplugVoice();
  resetStore();
  vi.useRealTimers();
});

describe('the window listeners', () => {
  beforeEach(() => {
    release = bindPushToTalkKey('ptt', 'F8', false, true);
  });

  it('talks while the key is held and tells the session', () => {
    expect(key('keydown', { key: 'F8', code: 'F8' }).defaultPrevented).toBe(true);
    expect(pressed()).toBe(true);
    key('keydown', { key: 'F8', code: 'F8', repeat: true });
    key('keyup', { key: 'F8', code: 'F8' });
    expect(pressed()).toBe(true);
    pairGap();
    expect(pressed()).toBe(false);
    expect(pushToTalk.mock.calls).toEqual([[true], [false]]);
    expect(bridge.calls).toEqual([]);
  });

  it.each(['input', 'textarea', 'select'])('does not press in %s, but releases there', (tag) => {
    const field = document.body.appendChild(document.createElement(tag));
    key('keydown', { key: 'F8' }, field);
    expect(pressed()).toBe(false);
    key('keydown', { key: 'F8' });
    key('keyup', { key: 'F8' }, field);
    pairGap();
    expect(pressed()).toBe(false);
    expect(pushToTalk.mock.calls).toEqual([[true], [false]]);
  });

  it('releases on blur of the window', () => {
    key('keydown', { key: 'F8' });
    window.dispatchEvent(new Event('blur'));
    expect(pressed()).toBe(false);
  });

  it('ignores a key that differs in letter case', () => {
    release();
    release = bindPushToTalkKey('ptt', 'f8', false, true);
    key('keydown', { key: 'F8' });
    expect(pressed()).toBe(false);
  });
});

// X repeats a held key as keyup and keydown pairs to the focused window: the keydown comes at
// once and carries `repeat`, or lands in a text field, where a keydown never presses.
describe('a held key repeated as keyup and keydown pairs', () => {
  it.each([
    ['nothing focused', () => window],
    ['a text field focused', () => document.body.appendChild(document.createElement('input'))],
  ])('keeps talking until the last keyup in a plain browser, %s', (_, place) => {
    release = bindPushToTalkKey('ptt', 'F8', false, true);
    key('keydown', { key: 'F8', code: 'F8' });
    const target = place();
    for (let pair = 0; pair < 5; pair += 1) {
      key('keyup', { key: 'F8', code: 'F8' }, target);
      key('keydown', { key: 'F8', code: 'F8', repeat: true }, target);
      vi.advanceTimersByTime(40);
    }
    vi.advanceTimersByTime(1_000);
    expect(pressed()).toBe(true);
    key('keyup', { key: 'F8', code: 'F8' }, target);
    vi.advanceTimersByTime(1_000);
    expect(pressed()).toBe(false);
    expect(pushToTalk.mock.calls).toEqual([[true], [false]]);
  });

  it('follows the host alone once its registration holds, wherever the focus is', async () => {
    release = bindPushToTalkKey('ptt', 'F8', true, true);
    await flush();
    const report = bridge.channel('F8');
    const field = document.body.appendChild(document.createElement('input'));
    key('keydown', { key: 'F8', code: 'F8' });
    expect(pressed()).toBe(false);
    report({ state: 'Pressed' });
    for (const target of [window, field]) {
      key('keyup', { key: 'F8', code: 'F8' }, target);
      vi.advanceTimersByTime(1_000);
      key('keydown', { key: 'F8', code: 'F8', repeat: true }, target);
    }
    window.dispatchEvent(new Event('blur'));
    key('keyup', { key: 'F8', code: 'F8' });
    vi.advanceTimersByTime(1_000);
    expect(pressed()).toBe(true);
    report({ state: 'Released' });
    expect(pressed()).toBe(false);
    expect(pushToTalk.mock.calls).toEqual([[true], [false]]);
  });
});

it('releases on the keyup of the physical key even when Shift changed its value', () => {
  release = bindPushToTalkKey('ptt', 'v', false, true);
  key('keydown', { key: 'v', code: 'KeyV' });
  key('keydown', { key: 'Shift', code: 'ShiftLeft', shiftKey: true });
  key('keyup', { key: 'V', code: 'KeyV', shiftKey: true });
  pairGap();
  expect(pressed()).toBe(false);
});

it('leaves a combination to the global shortcut', async () => {
  release = bindPushToTalkKey('ptt', 'Control+Shift+V', true, true);
  key('keydown', { key: 'V', code: 'KeyV', ctrlKey: true, shiftKey: true });
  expect(pressed()).toBe(false);
  await flush();
  const report = bridge.channel('Control+Shift+V');
  report({ state: 'Pressed' });
  report({ state: 'Pressed' });
  expect(pressed()).toBe(true);
  report({ state: 'Released' });
  expect(pressed()).toBe(false);
  expect(pushToTalk.mock.calls).toEqual([[true], [true], [false]]);
});

it.each([
  ['open', true],
  ['vad', true],
  ['ptt', false],
])('binds nothing in mode %s with the microphone on: %s', (mode, micOn) => {
  release = bindPushToTalkKey(mode, 'F8', true, micOn);
  key('keydown', { key: 'F8' });
  expect(pressed()).toBe(false);
  expect(bridge.calls).toEqual([]);
});

it('shows a refusal and keeps the window serving the key', async () => {
  bridge.answers['plugin:global-shortcut|register'] = () => {
    throw 'Shortcut F8 is already grabbed';
  };
  release = bindPushToTalkKey('ptt', 'F8', true, true);
  await flush();
  expect(appStore.getState().notice.toast).toBe(pttRefusal('Shortcut F8 is already grabbed'));
  key('keydown', { key: 'F8' });
  expect(pressed()).toBe(true);
});

it('ends talking, unregisters and drops late events on release', async () => {
  release = bindPushToTalkKey('ptt', 'F8', true, true);
  await flush();
  const report = bridge.channel('F8');
  report({ state: 'Pressed' });
  release();
  expect(pressed()).toBe(false);
  expect(bridge.named('plugin:global-shortcut|unregister')).toHaveLength(1);
  report({ state: 'Pressed' });
  key('keydown', { key: 'F8' });
  expect(pressed()).toBe(false);
});

it('sets the state without a session', () => {
  patchSlice('link', { session: null });
  release = bindPushToTalkKey('ptt', 'F8', false, true);
  key('keydown', { key: 'F8' });
  expect(pressed()).toBe(true);
});

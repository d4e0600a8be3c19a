import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HOTKEY_ERROR_EVENT } from './windowEvents';
import { registerHotkeys, type HotkeyActions } from './hotkeyBindings';
import { HOTKEYS_KEY } from './hotkeys';
import { installHost, type StandInHost } from '../testing/hostBridge';

let bridge: StandInHost;
let actions: HotkeyActions;
let release: () => void = () => undefined;

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const press = (init: KeyboardEventInit, target: EventTarget = window) => {
  target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
};
const deafenKeys = { key: 'D', ctrlKey: true, shiftKey: true };
const registered = () => bridge.named('plugin:global-shortcut|register').map((call) => (call.args.shortcuts as string[])[0]);
const unregistered = () => bridge.named('plugin:global-shortcut|unregister').map((call) => (call.args.shortcuts as string[])[0]);

beforeEach(() => {
  bridge = installHost();
  actions = { mic: vi.fn(), deafen: vi.fn(), hangup: vi.fn() };
});

afterEach(() => {
  release();
  bridge.remove();
  localStorage.clear();
  document.body.innerHTML = '';
});

describe('inside the desktop host', () => {
  it('registers each set combination on its own channel, in record order', async () => {
    localStorage.setItem(HOTKEYS_KEY, '{"mic":""}');
    release = registerHotkeys(true, () => actions);
    expect(registered()).toEqual(['Control+Shift+D', 'Control+Shift+H']);
    await flush();
    release();
    expect(unregistered()).toEqual(['Control+Shift+D', 'Control+Shift+H']);
  });

  it('acts once per hold: press, press, release, press acts twice', async () => {
    release = registerHotkeys(true, () => actions);
    await flush();
    const report = bridge.channel('Control+Shift+D');
    for (const state of ['Pressed', 'Pressed', 'Released', 'Pressed']) report({ state, shortcut: 'Control+Shift+D', id: 1 });
    expect(actions.deafen).toHaveBeenCalledTimes(2);
    // A registered combination is the host's alone.
    press(deafenKeys);
    expect(actions.deafen).toHaveBeenCalledTimes(2);
  });

  it('looks the action up when it runs', async () => {
    let current = actions;
    release = registerHotkeys(true, () => current);
    await flush();
    const later = { mic: vi.fn(), deafen: vi.fn(), hangup: vi.fn() };
    current = later;
    bridge.channel('Control+Shift+M')({ state: 'Pressed' });
    expect(later.mic).toHaveBeenCalledTimes(1);
    expect(actions.mic).not.toHaveBeenCalled();
  });

  it('unregisters a registration that resolves after the release and ignores its late events', async () => {
    let resolve: () => void = () => undefined;
    bridge.answers['plugin:global-shortcut|register'] = () => new Promise<void>((done) => { resolve = done; });
    release = registerHotkeys(true, () => actions);
    const report = bridge.channel('Control+Shift+H');
    release();
    expect(unregistered()).toEqual([]);
    resolve();
    await flush();
    expect(unregistered()).toEqual(['Control+Shift+H']);
    report({ state: 'Pressed' });
    expect(actions.hangup).not.toHaveBeenCalled();
  });

  it('serves a pending registration in the window until it resolves', () => {
    bridge.answers['plugin:global-shortcut|register'] = () => new Promise(() => undefined);
    release = registerHotkeys(true, () => actions);
    press(deafenKeys);
    expect(actions.deafen).toHaveBeenCalledTimes(1);
  });

  it('serves a refused combination in the window and sends its detail', async () => {
    bridge.answers['plugin:global-shortcut|register'] = (args) => {
      if ((args.shortcuts as string[])[0] === 'Control+Shift+D') throw 'Shortcut is already grabbed by another program';
      return null;
    };
    const details: unknown[] = [];
    const listener = (event: Event) => details.push((event as CustomEvent).detail);
    window.addEventListener(HOTKEY_ERROR_EVENT, listener);
    release = registerHotkeys(true, () => actions);
    await flush();
    window.removeEventListener(HOTKEY_ERROR_EVENT, listener);
    expect(details).toEqual(['Control+Shift+D: Shortcut is already grabbed by another program']);
    press(deafenKeys);
    press({ key: 'M', ctrlKey: true, shiftKey: true });
    expect(actions.deafen).toHaveBeenCalledTimes(1);
    expect(actions.mic).not.toHaveBeenCalled();
  });
});

describe('in the window', () => {
  beforeEach(() => {
    release = registerHotkeys(false, () => actions);
  });

  it('acts on a match, cancels the default and registers nothing', () => {
    const event = new KeyboardEvent('keydown', { ...deafenKeys, cancelable: true });
    window.dispatchEvent(event);
    expect(actions.deafen).toHaveBeenCalledTimes(1);
    expect(event.defaultPrevented).toBe(true);
    expect(bridge.calls).toEqual([]);
  });

  it('ignores auto-repeats', () => {
    press({ ...deafenKeys, repeat: true });
    expect(actions.deafen).not.toHaveBeenCalled();
  });

  it.each([
    ['input', () => document.createElement('input')],
    ['textarea', () => document.createElement('textarea')],
    ['select', () => document.createElement('select')],
    ['an editable element', () => {
      const div = document.createElement('div');
      div.setAttribute('contenteditable', 'true');
      return div;
    }],
  ])('ignores a key typed in %s', (_case, make) => {
    const field = document.body.appendChild(make());
    press(deafenKeys, field);
    expect(actions.deafen).not.toHaveBeenCalled();
  });

  it('stops serving after the release', () => {
    release();
    press(deafenKeys);
    expect(actions.deafen).not.toHaveBeenCalled();
  });
});

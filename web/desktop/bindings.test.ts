import { afterEach, beforeEach, expect, it } from 'vitest';
import { registerSubsystem } from '../core/registry';
import { appStore, patchSlice, resetStore } from '../core/store';
import { desktopSlice } from './desktopSlice';
import { startDesktopBindings } from './bindings';
import { resetUpdateCheck } from './updateCheck';
import { resetUpdateScheduler } from './updateScheduler';
import { installHost, type StandInHost } from '../testing/hostBridge';
import { plugAudioSettings, plugOwnVoice } from '../testing/store';

let bridge: StandInHost;
let stop: () => void = () => undefined;
let unplug: (() => void)[];
const names = () => bridge.calls.map((call) => call.name);
const registered = () => bridge.named('plugin:global-shortcut|register').map((call) => (call.args.shortcuts as string[])[0]);

beforeEach(() => {
  resetStore();
  // The push-to-talk key follows the microphone, the calls subsystem's, and the audio settings.
  unplug = [plugOwnVoice(), plugAudioSettings(), registerSubsystem({ name: 'desktop-slice', slices: [desktopSlice] })];
  bridge = installHost();
  patchSlice('host', { shell: true, platform: 'unknown' });
});

afterEach(() => {
  stop();
  bridge.remove();
  resetUpdateScheduler();
  resetUpdateCheck();
  for (const step of unplug) step();
  resetStore();
});

it('checks for updates once the host names its platform', () => {
  stop = startDesktopBindings();
  expect(names()).not.toContain('plugin:updater|check');
  patchSlice('host', { platform: 'windows' });
  expect(names()).toContain('plugin:updater|check');
});

it('registers the hotkeys before sign-in and again after a save', () => {
  stop = startDesktopBindings();
  expect(registered()).toEqual(['Control+Shift+M', 'Control+Shift+D', 'Control+Shift+H']);
  patchSlice('host', { platform: 'linux' });
  expect(registered()).toHaveLength(3);
  patchSlice('desktop', (slice) => ({ hotkeyGeneration: slice.hotkeyGeneration + 1 }));
  expect(registered()).toHaveLength(6);
});

it('binds the push-to-talk key only while the microphone is on in push-to-talk', async () => {
  stop = startDesktopBindings();
  patchSlice('audio', (slice) => ({ settings: { ...slice.settings, mode: 'ptt' } }));
  expect(registered()).not.toContain('F8');
  patchSlice('voice', { micOn: true });
  expect(registered()).toContain('F8');
  await new Promise((resolve) => setTimeout(resolve, 0));
  patchSlice('voice', { micOn: false });
  expect(bridge.named('plugin:global-shortcut|unregister').map((call) => call.args.shortcuts)).toEqual([['F8']]);
});

it('lets the combinations and the push-to-talk key go while a hotkey field has the focus, and takes them again after', async () => {
  stop = startDesktopBindings();
  patchSlice('audio', (slice) => ({ settings: { ...slice.settings, mode: 'ptt' } }));
  patchSlice('voice', { micOn: true });
  await new Promise((resolve) => setTimeout(resolve, 0));
  const all = ['Control+Shift+M', 'Control+Shift+D', 'Control+Shift+H', 'F8'];
  expect(registered()).toEqual(all);
  patchSlice('desktop', { hotkeyCapture: true });
  expect(bridge.named('plugin:global-shortcut|unregister').map((call) => (call.args.shortcuts as string[])[0]).sort()).toEqual([...all].sort());
  // Nor does the window's own handler act for them meanwhile.
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F8' }));
  expect(appStore.getState().voice.pttPressed).toBe(false);
  patchSlice('desktop', { hotkeyCapture: false });
  expect(registered()).toEqual([...all, ...all]);
});

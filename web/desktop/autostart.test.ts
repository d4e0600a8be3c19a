import { afterEach, beforeEach, expect, it } from 'vitest';
import { appStore, patchSlice, resetStore } from '../core/store';
import { registerSubsystem } from '../core/registry';
import { reapplyAutostart, toggleAutostart } from './autostart';
import { desktopSlice } from './desktopSlice';
import { installHost, type StandInHost } from '../testing/hostBridge';

let bridge: StandInHost;
let unplug: () => void;
const enabled = () => appStore.getState().desktop.autostartEnabled;
const names = () => bridge.calls.map((call) => call.name);

beforeEach(() => {
  unplug = registerSubsystem({ name: 'desktop-slice', slices: [desktopSlice] });
  resetStore();
  bridge = installHost();
  patchSlice('host', { shell: true, platform: 'linux' });
});

afterEach(() => {
  unplug();
  bridge.remove();
  resetStore();
});

it.each([
  [true, ['plugin:autostart|is_enabled', 'plugin:autostart|enable'], true],
  [false, ['plugin:autostart|is_enabled'], false],
])('at start-up, enabled %s', async (answer, calls, shown) => {
  bridge.answers['plugin:autostart|is_enabled'] = () => answer;
  await reapplyAutostart();
  expect(names()).toEqual(calls);
  expect(enabled()).toBe(shown);
});

it('keeps what the check learnt when writing the entry again fails', async () => {
  bridge.answers['plugin:autostart|is_enabled'] = () => true;
  bridge.answers['plugin:autostart|enable'] = () => {
    throw 'cannot write';
  };
  await reapplyAutostart();
  expect(enabled()).toBe(true);
  expect(appStore.getState().notice.toast).toBe('');
});

it('asks nothing outside the host', async () => {
  patchSlice('host', { shell: false, platform: 'web' });
  await reapplyAutostart();
  expect(bridge.calls).toEqual([]);
});

it.each([
  [false, 'plugin:autostart|enable'],
  [true, 'plugin:autostart|disable'],
])('switching from %s calls %s', async (from, command) => {
  patchSlice('desktop', { autostartEnabled: from });
  await toggleAutostart();
  expect(names()).toEqual([command]);
  expect(enabled()).toBe(!from);
});

it('a failed switch notifies with the refusal as a sentence and keeps the flag', async () => {
  bridge.answers['plugin:autostart|enable'] = () => {
    throw 'не удалось сохранить файл автозапуска: это папка, а не файл';
  };
  await toggleAutostart();
  expect(enabled()).toBe(false);
  expect(appStore.getState().notice.toast).toBe('Не удалось сохранить файл автозапуска: это папка, а не файл');
});

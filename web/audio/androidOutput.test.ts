import { act } from '@testing-library/react';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { patchSlice, resetStore } from '../core/store';
import { installHost, type StandInHost } from '../testing/hostBridge';
import { plugAudioSettings } from '../testing/store';
import { bindAndroidOutput } from './androidOutput';

let host: StandInHost;
let undo: (() => void)[];
beforeEach(() => {
  undo = [plugAudioSettings()];
  resetStore();
  host = installHost();
});
afterEach(() => {
  for (const step of undo.reverse()) step();
  host.remove();
});

it('an Android host learns the chosen output, an Android one by its id and any other as the default, at every change', () => {
  patchSlice('host', { platform: 'android' });
  undo.push(bindAndroidOutput());
  const outputs = () => host.named('android_set_output').map(({ args }) => args);
  expect(outputs()).toEqual([{ deviceId: '', active: false }]);
  const choose = (outputId: string) => act(() => patchSlice('audio', (audio) => ({ settings: { ...audio.settings, outputId } })));
  choose('android:speaker');
  act(() => patchSlice('room', { voiceRoomId: 'v1' }));
  choose('usb-headset');
  expect(outputs()).toEqual([
    { deviceId: '', active: false },
    { deviceId: 'android:speaker', active: false },
    { deviceId: 'android:speaker', active: true },
    { deviceId: '', active: true },
  ]);
});

it('any other host is told nothing', () => {
  patchSlice('host', { platform: 'linux', shell: true });
  undo.push(bindAndroidOutput());
  act(() => patchSlice('room', { voiceRoomId: 'v1' }));
  expect(host.calls).toEqual([]);
});

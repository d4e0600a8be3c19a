// The desktop subsystem's part of the settings page, and the page with the page's owners.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { registerSubsystem } from '../core/registry';
import { SettingsPage } from '../core/settings/SettingsPage';
import { appStore, patchSlice, resetStore } from '../core/store';
import { installHost, type StandInHost } from '../testing/hostBridge';
import { plugAudioSettings, plugMockEntries } from '../testing/store';
import { audio } from '../audio';
import { calls, type LocalCallState } from '../calls';
import { communities } from '../communities';
import { controlSubsystem } from '../screen';
import { AutostartRow } from './AutostartRow';
import { DesktopSettings } from './DesktopSettings';
import { desktopSlice } from './desktopSlice';
import type { HotkeySettingsProps } from './HotkeySettings';
import { desktopSubsystem } from './index';
import type { UpdateSettingsProps } from './UpdateSettings';

// The two sections as markers that keep the props the page hands them.
const seen = vi.hoisted(() => ({ updates: [] as unknown[], hotkeys: [] as unknown[] }));
vi.mock('./UpdateSettings', () => ({
  UpdateSettings: (props: unknown) => {
    seen.updates.push(props);
    return <div data-section="updates" />;
  },
}));
vi.mock('./HotkeySettings', () => ({
  HotkeySettings: (props: unknown) => {
    seen.hotkeys.push(props);
    return <div data-section="hotkeys" />;
  },
}));

const lastUpdates = () => seen.updates.at(-1) as UpdateSettingsProps;
const lastHotkeys = () => seen.hotkeys.at(-1) as HotkeySettingsProps;
const rowTitles = () => Array.from(document.querySelectorAll('.setting-row b')).map((b) => b.textContent);

let undo: (() => void)[] = [];
let host: StandInHost | null = null;
beforeEach(() => {
  resetStore();
  seen.updates = [];
  seen.hotkeys = [];
});
afterEach(() => {
  cleanup();
  for (const step of undo.reverse()) step();
  undo = [];
  host?.remove();
  host = null;
  vi.restoreAllMocks();
});

describe('the update and hotkey sections', () => {
  // The push-to-talk key is the audio settings'.
  beforeEach(() => { undo.push(plugAudioSettings(), registerSubsystem({ name: 'desktop-slice', slices: [desktopSlice] })); });

  it('get the platform, the push-to-talk key, and a save that has the hotkeys registered again', () => {
    patchSlice('audio', (audio) => ({ settings: { ...audio.settings, pttKey: 'F9', mode: 'ptt' } }));
    patchSlice('host', { platform: 'android', shell: true });
    render(<DesktopSettings />);
    expect(lastUpdates()).toEqual({ platform: 'android', inCall: false });
    expect(lastHotkeys()).toMatchObject({ mobile: true, pttKey: 'F9' });
    act(() => lastHotkeys().onSaved());
    act(() => lastHotkeys().onSaved());
    expect(appStore.getState().desktop.hotkeyGeneration).toBe(2);
  });

  it.each([
    { voiceRoomId: '', call: false, inCall: false },
    { voiceRoomId: 'v1', call: false, inCall: true },
    { voiceRoomId: '', call: true, inCall: true },
  ])('updates: in a call while a voice room ($voiceRoomId) or a call ($call) is there', ({ voiceRoomId, call, inCall }) => {
    // The calls subsystem tells whether a call is current.
    const { entries, unplug } = plugMockEntries();
    undo.push(unplug);
    vi.mocked(entries.calls.hasCurrentCall).mockReturnValue(call);
    patchSlice('room', { voiceRoomId });
    render(<DesktopSettings />);
    expect(lastUpdates()).toEqual({ platform: 'web', inCall });
  });

  it('learn of a call that starts while they are shown', () => {
    undo.push(registerSubsystem(calls));
    const call: LocalCallState = { callId: 'c', sessionId: 's1', peer: { id: 'u2', username: 'bob' }, state: 'ringing' };
    render(<DesktopSettings />);
    expect(lastUpdates().inCall).toBe(false);
    act(() => patchSlice('voice', { currentCall: call }));
    expect(lastUpdates().inCall).toBe(true);
  });
});

describe('the start-at-login row', () => {
  beforeEach(() => { undo.push(registerSubsystem({ name: 'desktop-slice', slices: [desktopSlice] })); });

  it.each([
    { platform: 'web', shell: false, rows: [] },
    { platform: 'android', shell: true, rows: [] },
    { platform: 'linux', shell: true, rows: ['Запускать при входе в систему'] },
    { platform: 'web', shell: true, rows: ['Запускать при входе в систему'] },
  ])('platform $platform, in the shell $shell: $rows', ({ platform, shell, rows }) => {
    patchSlice('host', { platform, shell });
    render(<AutostartRow />);
    expect(rowTitles()).toEqual(rows);
  });

  it.each([
    ['Windows', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) QtWebEngine/6.4.2 Chrome/102.0.5005.177', 'Запускать вместе с Windows'],
    ['Linux', 'Mozilla/5.0 (X11; Linux x86_64) QtWebEngine/6.4.2 Chrome/102.0.5005.177', 'Запускать при входе в систему'],
  ])('an agent on %s: its title', (_system, agent, title) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
    patchSlice('host', { platform: 'linux', shell: true });
    render(<AutostartRow />);
    expect(rowTitles()).toEqual([title]);
    expect(document.querySelector('.setting-row p')!.textContent)
      .toBe('После запуска программа самостоятельно подключается к серверу. Микрофон остаётся выключен.');
  });

  it.each([
    { enabled: false, label: 'Выключено', className: 'outline', command: 'plugin:autostart|enable' },
    { enabled: true, label: 'Включено', className: 'primary', command: 'plugin:autostart|disable' },
  ])('enabled $enabled: "$label" ($className), a click starts the switch without waiting', ({ enabled, label, className, command }) => {
    host = installHost();
    // The host never answers: the row shows the switch as it was meanwhile.
    host.otherwise = () => new Promise(() => undefined);
    patchSlice('host', { platform: 'linux', shell: true });
    patchSlice('desktop', { autostartEnabled: enabled });
    render(<AutostartRow />);
    const button = screen.getByRole('button', { name: label });
    expect(button.className).toBe(className);
    fireEvent.click(button);
    expect(host.calls.map(({ name }) => name)).toEqual([command]);
    expect(button.textContent).toBe(label);
  });
});

describe('the settings page with the page\'s owners', () => {
  it('holds the heading, the avatar, audio, update and hotkey sections, start at login, privacy, remote help and the back button', async () => {
    // The audio section lists the devices: none here.
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true,
      value: { enumerateDevices: async () => [], addEventListener: () => undefined, removeEventListener: () => undefined },
    });
    undo.push(() => { delete (navigator as { mediaDevices?: unknown }).mediaDevices; });
    for (const owner of [communities, audio, desktopSubsystem, controlSubsystem]) undo.push(registerSubsystem(owner));
    patchSlice('account', { bootstrap: { user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], calls: [], rooms: [], communities: [] } });
    patchSlice('host', { platform: 'linux', shell: true });
    render(<SettingsPage />);
    await screen.findByText('Удалённая помощь');
    await screen.findByText('Звук и голос');
    await screen.findByText('Запускать при входе в систему');
    const children = Array.from(document.querySelector('.settings-page')!.children).map((element) =>
      element.getAttribute('data-section') ?? (element.matches('section') ? element.className
        : element.matches('.setting-row') ? element.querySelector('b')!.textContent : element.textContent));
    expect(children).toEqual([
      'Настройки Quorvane', 'avatar-settings', 'audio-settings', 'updates', 'hotkeys',
      'Запускать при входе в систему', 'Приватность', 'Удалённая помощь', 'Назад к чату',
    ]);
  });
});

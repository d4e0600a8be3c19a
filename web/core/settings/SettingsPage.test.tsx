import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultAudioSettings } from '../audioSettings';
import type {
  AudioSettingsFormProps, AvatarSettingsProps, HotkeySettingsProps, UpdateSettingsProps,
} from '../mounts';
import type { Bootstrap } from '../protocol';
import { registerSubsystem } from '../registry';
import { appStore, patchSlice, resetStore } from '../store';
import { plugMockEntries, standInSession } from '../../testing/store';
import { reloadWorkspace } from '../workspace';
import { SettingsPage } from './SettingsPage';

const record: Bootstrap = {
  user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], calls: [], rooms: [], communities: [],
};

let undo: (() => void)[] = [];
beforeEach(() => {
  resetStore();
  patchSlice('account', { bootstrap: record, sessionToken: 'tok' });
  patchSlice('ui', { settingsOpen: true });
});
afterEach(() => {
  cleanup();
  for (const step of undo) step();
  undo = [];
});

const rowTitles = () => Array.from(document.querySelectorAll('.setting-row b')).map((b) => b.textContent);
/** Each child of the page by its section name, its row's bold title, or its text. */
const children = () => Array.from(document.querySelector('.settings-page')!.children).map((element) =>
  element.getAttribute('data-section') ?? element.querySelector('.setting-row > div > b')?.textContent
  ?? (element.matches('.setting-row') ? element.querySelector('b')!.textContent : element.textContent));

describe('settings page rows', () => {
  it.each([
    { platform: 'web', shell: false, rows: ['Приватность', 'Удалённая помощь'] },
    { platform: 'android', shell: true, rows: ['Приватность', 'Удалённая помощь'] },
    { platform: 'linux', shell: true, rows: ['Запускать при входе в систему', 'Приватность', 'Удалённая помощь'] },
    { platform: 'web', shell: true, rows: ['Запускать при входе в систему', 'Приватность', 'Удалённая помощь'] },
  ])('platform $platform, in the shell $shell: $rows', ({ platform, shell, rows }) => {
    patchSlice('host', { platform, shell });
    render(<SettingsPage />);
    expect(rowTitles()).toEqual(rows);
  });

  it('holds the heading, the four sections in order, its rows and the back button', () => {
    const section = (name: string) => function Section() { return <div data-section={name} />; };
    undo.push(registerSubsystem({
      name: 'sections',
      mounts: {
        hotkeySettings: section('hotkeys'), updateSettings: section('updates'),
        audioSettings: section('audio'), avatarSettings: section('avatar'),
      },
    }));
    patchSlice('host', { platform: 'linux', shell: true });
    render(<SettingsPage />);
    expect(children()).toEqual([
      'Настройки Quorvane', 'avatar', 'audio', 'updates', 'hotkeys',
      'Запускать при входе в систему', 'Приватность', 'Удалённая помощь', 'Назад к чату',
    ]);
    expect(Array.from(document.querySelectorAll('.setting-row p')).map((p) => p.textContent)).toEqual([
      'После запуска программа самостоятельно подключается к серверу. Микрофон остаётся выключен.',
      'При прямом соединении собеседник может увидеть ваш публичный IP. Для режима «только через TURN» нужна следующая версия.',
      'Принимать управление своим ПК может настольный клиент для Windows или Linux. Сеанс — по подтверждению до 5 минут; основной монитор.',
    ]);
    const [privacy, help] = Array.from(document.querySelectorAll('.setting-row')).slice(1);
    expect(privacy!.querySelector('svg.lucide-lock')?.getAttribute('width')).toBe('20');
    expect(help!.querySelector('svg.lucide-shield')?.getAttribute('width')).toBe('20');
    fireEvent.click(screen.getByRole('button', { name: 'Назад к чату' }));
    expect(appStore.getState().ui.settingsOpen).toBe(false);
  });

  it.each([
    ['Windows', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) QtWebEngine/6.4.2 Chrome/102.0.5005.177',
      'Запускать вместе с Windows',
      'Принимать управление своим ПК может Windows-клиент. Сеанс — по подтверждению до 5 минут; основной монитор, без окон UAC.'],
    ['Linux', 'Mozilla/5.0 (X11; Linux x86_64) QtWebEngine/6.4.2 Chrome/102.0.5005.177',
      'Запускать при входе в систему',
      'Принимать управление своим ПК может настольный клиент для Windows или Linux. Сеанс — по подтверждению до 5 минут; основной монитор.'],
  ])('an agent on %s: the start-at-login title and the remote-help text', (_system, agent, autostart, help) => {
    const spy = vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
    undo.push(() => spy.mockRestore());
    patchSlice('host', { platform: 'linux', shell: true });
    render(<SettingsPage />);
    expect(rowTitles()[0]).toBe(autostart);
    expect(Array.from(document.querySelectorAll('.setting-row p')).map((p) => p.textContent)[2]).toBe(help);
  });

  it('without registered sections the page shows only its own rows', () => {
    render(<SettingsPage />);
    expect(children()).toEqual(['Настройки Quorvane', 'Приватность', 'Удалённая помощь', 'Назад к чату']);
  });

  it.each([
    { enabled: false, label: 'Выключено', className: 'outline' },
    { enabled: true, label: 'Включено', className: 'primary' },
  ])('start at login $enabled: "$label" ($className), a click starts the switch without waiting', ({ enabled, label, className }) => {
    const { entries, unplug } = plugMockEntries();
    undo.push(unplug);
    vi.mocked(entries.desktop.toggleAutostart).mockImplementation(() => new Promise<void>(() => undefined));
    patchSlice('host', { platform: 'linux', shell: true });
    patchSlice('settings', { autostartEnabled: enabled });
    render(<SettingsPage />);
    const button = screen.getByRole('button', { name: label });
    expect(button.className).toBe(className);
    fireEvent.click(button);
    expect(entries.desktop.toggleAutostart).toHaveBeenCalledTimes(1);
  });
});

describe('settings sections get the page\'s props', () => {
  it('avatar, audio, updates and hotkeys', () => {
    const seen: Record<string, unknown> = {};
    const keep = <P,>(name: string) => function Section(props: P) { seen[name] = props; return null; };
    undo.push(registerSubsystem({
      name: 'sections',
      mounts: {
        avatarSettings: keep<AvatarSettingsProps>('avatar'), audioSettings: keep<AudioSettingsFormProps>('audio'),
        updateSettings: keep<UpdateSettingsProps>('updates'), hotkeySettings: keep<HotkeySettingsProps>('hotkeys'),
      },
    }));
    const { entries, unplug } = plugMockEntries();
    undo.push(unplug);
    const settings = { ...defaultAudioSettings(), pttKey: 'F9', mode: 'ptt' };
    patchSlice('settings', { audio: settings });
    patchSlice('host', { platform: 'android', shell: true });
    render(<SettingsPage />);

    const avatar = seen.avatar as AvatarSettingsProps;
    expect(avatar.user).toBe(record.user);
    expect(avatar.token).toBe('tok');
    expect(avatar.refresh).toBe(reloadWorkspace);

    const audio = seen.audio as AudioSettingsFormProps;
    expect(audio.settings).toBe(settings);
    expect(audio.mobile).toBe(true);
    expect(audio.liveLevel()).toBeNull();
    patchSlice('link', { session: standInSession({ microphoneLevel: () => -37 }) });
    expect(audio.liveLevel()).toBe(-37);
    void audio.apply(settings);
    expect(entries.audio.applyAudioSettings).toHaveBeenCalledWith(settings);

    const hotkeys = seen.hotkeys as HotkeySettingsProps;
    expect(hotkeys).toMatchObject({ mobile: true, pttKey: 'F9' });
    act(() => hotkeys.onSaved());
    act(() => hotkeys.onSaved());
    expect(appStore.getState().settings.hotkeyGeneration).toBe(2);

    expect(seen.updates).toEqual({ platform: 'android', inCall: false });
  });

  it.each([
    { voiceRoomId: '', call: false, inCall: false },
    { voiceRoomId: 'v1', call: false, inCall: true },
    { voiceRoomId: '', call: true, inCall: true },
  ])('updates: in a call while a voice room ($voiceRoomId) or a call ($call) is there', ({ voiceRoomId, call, inCall }) => {
    let props: UpdateSettingsProps | undefined;
    undo.push(registerSubsystem({ name: 'updates', mounts: { updateSettings: (given) => { props = given; return null; } } }));
    // The calls subsystem tells whether a call is current.
    const { entries, unplug } = plugMockEntries();
    undo.push(unplug);
    vi.mocked(entries.calls.hasCurrentCall).mockReturnValue(call);
    patchSlice('room', { voiceRoomId });
    render(<SettingsPage />);
    expect(props).toEqual({ platform: 'web', inCall });
  });
});

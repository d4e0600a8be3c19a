import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { appStore, patchSlice, resetForSignOut, resetStore } from '../core/store';
import { HOTKEYS_KEY, HOTKEYS_SAVED, HOTKEY_FORM } from './hotkeys';
import { HotkeySettings, hotkeyRefusal } from './HotkeySettings';
import { desktopSubsystem } from './index';
import { registerSubsystem } from '../core/registry';
import { resetUpdateCheck } from './updateCheck';
import { SCHEDULE_KEY } from './updateRules';
import { HOTKEY_ERROR_EVENT, UPDATE_SCHEDULE_EVENT as SCHEDULE_EVENT } from './windowEvents';
import { UpdateNotice, noticeVisible } from './UpdateNotice';
import { UpdateSettings } from './UpdateSettings';
import { setUpdateState, type UpdateState } from './updateState';
import { installHost, type StandInHost } from '../testing/hostBridge';

let bridge: StandInHost;
let unplug: () => void;
const ready: UpdateState = { phase: 'ready', version: '0.3.0', nativeUpdate: 7, message: 'Обновление 0.3.0 загружено и проверено. Можно установить.' };

beforeEach(() => {
  resetStore();
  unplug = registerSubsystem({ ...desktopSubsystem, startUp: undefined });
  bridge = installHost();
});

afterEach(() => {
  cleanup();
  unplug();
  bridge.remove();
  resetUpdateCheck();
  localStorage.clear();
});

describe('the notice', () => {
  it.each([
    ['downloading', 'online', '', false, true],
    ['ready', 'online', '', false, true],
    ['ready', 'dnd', '', false, false],
    ['ready', 'online', '0.3.0', false, false],
    ['ready', 'online', '0.2.9', false, true],
    ['ready', 'online', '', true, false],
    ['current', 'online', '', false, false],
    ['error', 'online', '', false, false],
  ] as const)('%s, presence %s, dismissed "%s", settings open %s: shown %s', (phase, presence, dismissed, open, shown) => {
    expect(noticeVisible({ phase, message: '', version: '0.3.0' }, presence, dismissed, open)).toBe(shown);
  });

  it('opens the updates and stays dismissed for that version', () => {
    setUpdateState(ready);
    render(<UpdateNotice />);
    expect(screen.getByRole('status').textContent).toContain('Доступна новая версия Quorvane 0.3.0');
    expect(screen.getByRole('status').textContent).toContain('Обновление загружено. Установите его, когда будете готовы.');
    fireEvent.click(screen.getByText('Открыть обновления'));
    expect(appStore.getState().ui.settingsOpen).toBe(true);
    expect(appStore.getState().desktop.dismissedUpdateVersion).toBe('0.3.0');
    act(() => appStore.setState((state) => ({ ui: { ...state.ui, settingsOpen: false } })));
    expect(screen.queryByRole('status')).toBeNull();
    act(() => setUpdateState({ ...ready, version: '0.4.0' }));
    expect(screen.getByRole('status').textContent).toContain('0.4.0');
  });
});

describe('the update section', () => {
  it.each([
    ['linux', true, 'Установить и перезапустить'],
    ['linux', false, 'Установить обновление'],
    ['android', false, 'Установить APK'],
    ['windows', true, 'Установить и перезапустить'],
  ])('on %s with a native update %s the install button reads %s', (platform, native, label) => {
    setUpdateState(native ? ready : { phase: 'ready', version: '0.3.0', path: '/p', relative: 'updates/x', message: '' });
    render(<UpdateSettings platform={platform} inCall={false} />);
    expect(screen.getByRole('button', { name: label })).toBeTruthy();
  });

  it.each(['web', 'unknown'])('cannot check on %s', (platform) => {
    render(<UpdateSettings platform={platform} inCall={false} />);
    expect((screen.getByText('Проверить обновления') as HTMLButtonElement).disabled).toBe(true);
  });

  it('holds the install in a call and keeps an install failure in the status line', async () => {
    setUpdateState(ready);
    const { rerender } = render(<UpdateSettings platform="linux" inCall />);
    const install = screen.getByText('Установить и перезапустить') as HTMLButtonElement;
    expect(install.disabled).toBe(true);
    expect(screen.getByText('Завершите звонок перед установкой.')).toBeTruthy();
    rerender(<UpdateSettings platform="linux" inCall={false} />);
    bridge.answers['plugin:updater|install'] = () => {
      throw 'The update could not be installed: read-only';
    };
    await act(async () => fireEvent.click(install));
    expect(screen.getByRole('status').textContent).toBe('The update could not be installed: read-only');
    act(() => setUpdateState({ ...ready, message: 'other' }));
    expect(screen.getByRole('status').textContent).toBe('The update could not be installed: read-only');
  });

  it.each([
    ['off', 'Обновления в этой сборке отключены', false],
    ['error', 'Не удалось проверить или загрузить обновление: нет ответа от сервера обновлений (адрес не найден)', true],
    ['current', 'Установлена актуальная версия', true],
  ] as const)('in the phase %s the status line reads "%s", the note on checks shown %s', (phase, message, note) => {
    setUpdateState({ phase, message });
    const { container } = render(<UpdateSettings platform="linux" inCall={false} />);
    expect(screen.getByRole('status').textContent).toBe(message);
    expect(container.querySelector('.setting-note') !== null).toBe(note);
  });

  it('stores a picked schedule and tells the scheduler', () => {
    const told = vi.fn();
    window.addEventListener(SCHEDULE_EVENT, told);
    render(<UpdateSettings platform="linux" inCall={false} />);
    fireEvent.change(screen.getByLabelText('Период проверки обновлений'), { target: { value: 'startup' } });
    window.removeEventListener(SCHEDULE_EVENT, told);
    expect(localStorage.getItem(SCHEDULE_KEY)).toBe('startup');
    expect(told).toHaveBeenCalledTimes(1);
  });
});

describe('the hotkey section', () => {
  const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

  it('captures, saves and reports a refused registration', () => {
    const onSaved = vi.fn();
    render(<HotkeySettings mobile={false} pttKey="F8" onSaved={onSaved} onCapture={() => undefined} />);
    // Tab and Shift+Tab are left to the browser.
    for (const shiftKey of [false, true]) expect(fireEvent.keyDown(field('Завершить звонок'), { key: 'Tab', shiftKey })).toBe(true);
    expect(field('Завершить звонок').value).toBe('Control+Shift+H');
    fireEvent.keyDown(field('Завершить звонок'), { key: 'm' });
    fireEvent.click(screen.getByText('Сохранить сочетания'));
    expect(screen.getByRole('status').textContent).toBe(HOTKEY_FORM);
    expect(onSaved).not.toHaveBeenCalled();
    // A lone modifier waits for the key; the captured key clears the line.
    fireEvent.keyDown(field('Завершить звонок'), { key: 'Shift', shiftKey: true });
    expect(screen.getByRole('status').textContent).toBe(HOTKEY_FORM);
    fireEvent.keyDown(field('Включить / выключить микрофон'), { key: 'Escape' });
    expect(screen.queryByRole('status')).toBeNull();
    fireEvent.keyDown(field('Завершить звонок'), { key: 'h', altKey: true });
    fireEvent.click(screen.getByText('Сохранить сочетания'));
    expect(JSON.parse(localStorage.getItem(HOTKEYS_KEY) ?? '')).toEqual({ mic: '', deafen: 'Control+Shift+D', hangup: 'Alt+H' });
    expect(onSaved).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('status').textContent).toBe(HOTKEYS_SAVED);
    act(() => {
      window.dispatchEvent(new CustomEvent(HOTKEY_ERROR_EVENT, { detail: 'Alt+H: grabbed' }));
    });
    expect(screen.getByRole('status').textContent).toBe(hotkeyRefusal('Alt+H: grabbed'));
    expect(field('Включить / выключить микрофон').placeholder).toBe('Не назначено');
  });

  it('tells while one of its fields has the focus, from one field to the next included', () => {
    const told: boolean[] = [];
    const { unmount } = render(<HotkeySettings mobile={false} pttKey="F8" onSaved={() => undefined} onCapture={(on) => told.push(on)} />);
    act(() => field('Включить / выключить микрофон').focus());
    act(() => field('Завершить звонок').focus());
    expect(told).toEqual([true]);
    act(() => (screen.getByText('Сохранить сочетания') as HTMLButtonElement).focus());
    expect(told).toEqual([true, false]);
    act(() => field('Завершить звонок').focus());
    unmount();
    expect(told).toEqual([true, false, true, false]);
  });

  it('is disabled on Android', () => {
    render(<HotkeySettings mobile pttKey="F8" onSaved={() => undefined} onCapture={() => undefined} />);
    expect(field('Включить / выключить звук').disabled).toBe(true);
    expect((screen.getByText('Сохранить сочетания') as HTMLButtonElement).disabled).toBe(true);
  });
});

it('a sign-out keeps the update, the dismissed notice, start at login and the hotkeys\' generation', () => {
  const kept = { update: ready, dismissedUpdateVersion: '0.3.0', autostartEnabled: true, hotkeyGeneration: 2, hotkeyCapture: false };
  patchSlice('desktop', kept);
  resetForSignOut();
  expect(appStore.getState().desktop).toEqual(kept);
});

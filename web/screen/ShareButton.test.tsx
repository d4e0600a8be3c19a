// The screen's button in the core's bottom bar, with the screen subsystem plugged in.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BottomControls } from '../core/bottomBar/BottomControls';
import type { Bootstrap, Room } from '../core/protocol';
import { registerSubsystem } from '../core/registry';
import { appStore, patchSlice, resetStore } from '../core/store';
import { plugMockEntries, standInSession, standInShare } from '../testing/store';
import { screenSubsystem } from '.';

const rooms: Room[] = [
  { id: 'v1', name: 'голос', kind: 'voice', community_id: 'c1' },
  { id: 't1', name: 'общий', kind: 'text', community_id: 'c1' },
];
const record: Bootstrap = { user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], calls: [], rooms, communities: [] };

let undo: (() => void)[];
beforeEach(() => {
  resetStore();
  patchSlice('account', { bootstrap: record });
  undo = [plugMockEntries().unplug, registerSubsystem(screenSubsystem)];
});
afterEach(() => {
  cleanup();
  for (const step of undo.reverse()) step();
});

interface Shown {
  voiceRoomId?: string;
  shownTextRoomId?: string;
  sharing?: boolean;
  platform?: string;
}

/** The screen's button: with no other owner plugged in, the only one on the bar's left. */
function show({ voiceRoomId = '', shownTextRoomId = '', sharing = false, platform = 'web' }: Shown) {
  patchSlice('room', { voiceRoomId });
  patchSlice('chat', { shownTextRoomId });
  patchSlice('screen', { sharing });
  patchSlice('host', { platform });
  render(<BottomControls />);
  const buttons = document.querySelectorAll<HTMLButtonElement>('.left-controls > button');
  expect(buttons).toHaveLength(1);
  const button = buttons[0]!;
  return {
    enabled: !button.disabled,
    title: button.title,
    label: button.querySelector('span')?.textContent,
    icon: button.querySelector('svg')?.getAttribute('class')!.split(' ').find((name) => name !== 'lucide' && name.startsWith('lucide-')),
    className: button.className,
  };
}

describe('screen button', () => {
  it.each<[string, Shown, boolean, string, string, string]>([
    ['no voice room', {}, false, 'Показать экран', 'Показать экран', 'lucide-monitor'],
    ['joined voice room', { voiceRoomId: 'v1' }, true, 'Показать экран', 'Показать экран', 'lucide-monitor'],
    ['a text room shown', { voiceRoomId: 'v1', shownTextRoomId: 't1' }, false, 'Показать экран', 'Показать экран', 'lucide-monitor'],
    ['sharing', { voiceRoomId: 'v1', sharing: true }, true, 'Остановить показ', 'Остановить показ', 'lucide-monitor-off'],
    ['Android', { voiceRoomId: 'v1', platform: 'android' }, false, 'Показ экрана Android пока не поддерживается', 'Показать экран', 'lucide-monitor'],
  ])('%s', (_name, state, enabled, title, label, icon) => {
    const screenButton = show(state);
    expect(screenButton).toMatchObject({ enabled, title, label, icon });
    expect(screenButton.className).toBe(state.sharing ? 'control-button active' : 'control-button');
  });

  it('a click while sharing runs the share toggle: the share stops', () => {
    const stopShare = vi.fn();
    const session = standInSession({});
    standInShare(session, { stopShare });
    patchSlice('link', { session });
    show({ voiceRoomId: 'v1', sharing: true });
    fireEvent.click(screen.getByTitle('Остановить показ'));
    expect(stopShare).toHaveBeenCalledTimes(1);
    expect(appStore.getState().screen.sharing).toBe(false);
    expect(screen.getByTitle('Показать экран').className).toBe('control-button');
  });
});

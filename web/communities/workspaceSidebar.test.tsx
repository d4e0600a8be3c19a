import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PageFrame } from '../core/frame/PageFrame';
import type { Bootstrap, Community, Room } from '../core/protocol';
import { registerSubsystem } from '../core/registry';
import { appStore, patchSlice, resetStore } from '../core/store';
import { plugFileRecipient, plugMockEntries } from '../testing/store';
import { onWindowEvent } from '../core/windowEvents';
import { SERVER_MENU_EVENT } from './windowEvents';
import { communities } from './index';

const club = (role: string): Community => ({
  id: 'k1', name: 'Клуб', role, manage_channels: false, invite_members: false, kick_members: false,
  rename_server: false, manage_messages: false,
});
const rooms: Room[] = [
  { id: 't1', name: 'общий', kind: 'text', community_id: 'k1' },
  { id: 'v1', name: 'Голосовой', kind: 'voice', community_id: 'k1' },
  { id: 'cv', name: 'Звонок', kind: 'voice', call_id: 'c1' },
];
const data = (role: string): Bootstrap => ({
  user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], rooms, communities: [club(role)],
  calls: [{ id: 'c1', kind: 'group', owner_id: 'me', participants: [{ id: 'me', username: 'ann' }] }],
});

let undo: (() => void)[];
beforeEach(() => {
  resetStore();
  localStorage.clear();
  vi.stubGlobal('indexedDB', undefined);
  // The chosen participant is the files' recipient.
  undo = [plugMockEntries().unplug, plugFileRecipient(), registerSubsystem(communities)];
});
afterEach(() => {
  cleanup();
  for (const step of undo.reverse()) step();
  vi.unstubAllGlobals();
});

function show(role: string, workspace: string) {
  patchSlice('account', { bootstrap: data(role), workspace });
  render(<PageFrame />);
}
const heading = () => screen.getAllByText(/^УЧАСТНИКИ · /)[0]!.textContent;
const note = () => document.querySelector('.sidebar p.muted-pad')?.textContent;

describe('channel and participant lists', () => {
  it('lists the workspace rooms and marks only the joined voice room', () => {
    show('member', 'k1');
    act(() => patchSlice('room', { voiceRoomId: 'v1' }));
    const rows = Array.from(document.querySelectorAll('.channel'));
    expect(rows.map((row) => row.textContent)).toEqual(['общий', 'Голосовой']);
    expect(rows.map((row) => row.className)).toEqual(['channel', 'channel selected']);
    expect(rows[1]!.querySelector('.tiny-dot')).not.toBeNull();
  });

  it.each<[string, string, string, string, string | undefined]>([
    ['no voice room', 'k1', '', '', 'Выберите канал, чтобы подключиться.'],
    ['alone in a community room', 'k1', 'v1', 'v1', 'Пригласите друга в канал.'],
    ['alone in a call room showing its chat', 'call:c1', 'cv', 'cv', 'Ожидаем подключения друга…'],
    ['alone in a call room, chat emptied by the picker', 'call:c1', 'cv', '', 'Пригласите друга в канал.'],
  ])('%s', (_case, workspace, voiceRoomId, shown, text) => {
    show('member', workspace);
    act(() => {
      patchSlice('room', { voiceRoomId });
      patchSlice('chat', { shownTextRoomId: shown });
    });
    expect(heading()).toBe(voiceRoomId === '' ? 'УЧАСТНИКИ · 0' : 'УЧАСТНИКИ · 1');
    expect(note()).toBe(text);
  });

  it('counts the peers plus oneself and picks a peer on click', () => {
    show('member', 'k1');
    act(() => patchSlice('room', { voiceRoomId: 'v1', roomPeers: [{ id: 'u2', username: 'bob' }, { id: 'u3', username: 'cat' }] }));
    expect(heading()).toBe('УЧАСТНИКИ · 3');
    expect(document.querySelector('.participant.self')!.textContent).toContain('ann (вы)');
    fireEvent.click(screen.getByRole('button', { name: /cat/ }));
    expect(appStore.getState().files.selectedPeer).toBe('u3');
    expect(document.querySelector('.participant.picked')!.textContent).toContain('cat');
  });

  it.each<[string, string, string, boolean]>([
    ['a member', 'member', 'k1', true],
    ['an administrator', 'admin', 'k1', false],
    ['an owner in a group call', 'owner', 'call:c1', true],
  ])('the channel menu of %s: settings disabled %s', (_who, role, workspace, disabled) => {
    show(role, workspace);
    const asked: unknown[] = [];
    undo.push(onWindowEvent(SERVER_MENU_EVENT, (detail) => asked.push(detail)));
    fireEvent.contextMenu(document.querySelectorAll('.channel')[0]!, { clientX: 30, clientY: 40 });
    const items = appStore.getState().ui.contextMenu!.items;
    const settings = items[1] as { label: string; disabled?: boolean; action: () => void };
    expect(settings.label).toBe('Настройки канала');
    expect(settings.disabled === true).toBe(disabled);
    if (!disabled) {
      settings.action();
      expect(asked).toEqual([{ id: 'k1', x: 30, y: 40, tab: 'channels' }]);
    }
  });
});

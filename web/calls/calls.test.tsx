import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ConnectionStatus } from '../core/connection';
import { selectChannel } from '../core/navigation';
import type { Bootstrap, Room } from '../core/protocol';
import type { LatencyReport } from '../core/sessionEvents';
import { appStore, patchSlice, resetStore } from '../core/store';
import { type MockEntries, plugMockEntries, plugOwnVoice, standInSession } from '../testing/store';
import { ActiveConnection } from './ActiveConnection';
import { VoiceSwitchDialog } from './VoiceSwitchDialog';
import { pingLine, statusLine } from './connectionBarActions';

const first: Room = { id: 'v1', name: 'Первый', kind: 'voice', community_id: 'k1' };
const second: Room = { id: 'v2', name: 'Второй', kind: 'voice', community_id: 'k2' };
const callRoom: Room = { id: 'cv', name: 'Звонок', kind: 'voice', call_id: 'c1' };
const bob = { id: 'u2', username: 'bob' };
const data: Bootstrap = {
  user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], rooms: [first, second, callRoom], communities: [],
  calls: [{ id: 'd1', kind: 'direct', owner_id: 'me', participants: [{ id: 'me', username: 'ann' }, { id: 'u2', username: 'bob' }] }],
};

let entries: MockEntries;
let unplug: (() => void)[];
let calls: string[];

beforeEach(() => {
  resetStore();
  localStorage.clear();
  vi.stubGlobal('indexedDB', undefined);
  const plugged = plugMockEntries();
  entries = plugged.entries;
  // The own voice's slice and entries are real: the navigation asks for the switch through them.
  unplug = [plugged.unplug, plugOwnVoice()];
  calls = [];
  const session = {
    me: data.user, roomId: 'v1',
    subscribeText: () => undefined, unsubscribeText: () => undefined,
    stopMicrophone: () => calls.push('stop mic'),
    joinRoom(id: string) { calls.push(`join ${id}`); this.roomId = id; },
    leaveRoom() { calls.push('leave'); this.roomId = ''; },
  };
  patchSlice('account', { bootstrap: data, workspace: 'k1' });
  patchSlice('link', { session: standInSession(session), status: 'online' });
  patchSlice('room', { voiceRoomId: 'v1' });
});

afterEach(() => {
  cleanup();
  for (const step of unplug.reverse()) step();
  vi.unstubAllGlobals();
});

const state = () => appStore.getState();

describe('the switch dialog', () => {
  it.each<[string, Room, string]>([
    ['a community room', second, 'k2'],
    ['a call room', callRoom, 'call:c1'],
  ])('confirming leaves the room, then selects %s and joins it', async (_case, target, workspace) => {
    render(<VoiceSwitchDialog />);
    act(() => selectChannel(target));
    expect(screen.getByText(`Текущий звонок завершится. Подключиться к «${target.name}»?`)).toBeTruthy();
    expect(calls).toEqual([]);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Перейти в канал' })));
    expect(calls).toEqual(['stop mic', 'leave', `join ${target.id}`]);
    expect(state().account.workspace).toBe(workspace);
    expect(state().room.voiceRoomId).toBe(target.id);
    expect(state().voice.switchTarget).toBeNull();
    expect(screen.queryByRole('button', { name: 'Перейти в канал' })).toBeNull();
  });

  it('with a call running hangs up through the call entry, and joins only once its end is delivered', async () => {
    patchSlice('voice', { currentCall: { callId: 'd1', sessionId: 's', peer: bob, state: 'active' } });
    // Ending a call leaves its room at once; the end's delivery to the server comes later.
    let delivered: () => void = () => undefined;
    vi.mocked(entries.calls.hangUp).mockImplementation(() => {
      state().link.session?.leaveRoom();
      return new Promise<void>((resolve) => { delivered = resolve; });
    });
    render(<VoiceSwitchDialog />);
    act(() => selectChannel(second));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Перейти в канал' })));
    expect(entries.calls.hangUp).toHaveBeenCalledTimes(1);
    expect(calls).toEqual(['leave']);
    expect(state().voice.switchTarget).toEqual(second);
    await act(async () => delivered());
    expect(calls).toEqual(['leave', 'join v2']);
    expect(state().voice.switchTarget).toBeNull();
  });

  it('cancel changes nothing', () => {
    render(<VoiceSwitchDialog />);
    act(() => selectChannel(second));
    fireEvent.click(screen.getByRole('button', { name: 'Отмена' }));
    expect(state().room.voiceRoomId).toBe('v1');
    expect(state().voice.switchTarget).toBeNull();
    expect(calls).toEqual([]);
  });
});

describe('the connection bar', () => {
  it.each<[ConnectionStatus, LatencyReport, string]>([
    ['online', { server: 42, peers: { a: 60, b: 87 } }, 'Сервер: 42 мс · Собеседник: 87 мс'],
    ['online', { server: null, peers: {} }, 'Сервер: —'],
    ['sharing', { server: 5, peers: {} }, 'Сервер: 5 мс'],
    ['connecting', { server: 5, peers: {} }, 'Переподключение…'],
    ['offline', { server: 5, peers: {} }, 'Переподключение…'],
    ['replaced', { server: null, peers: {} }, 'Сервер: —'],
  ])('%s with %j reads %s', (status, latency, line) => {
    expect(pingLine(status, latency)).toBe(line);
  });

  it.each<[ConnectionStatus, string]>([
    ['online', 'Голосовое подключение'],
    ['sharing', 'Голосовое подключение'],
    ['connecting', 'Ожидание связи'],
    ['offline', 'Ожидание связи'],
    ['replaced', 'На другом устройстве'],
  ])('%s: the status line reads %s', (status, line) => {
    expect(statusLine(status)).toBe(line);
  });

  it('names the room and disconnects by leaving it into the current workspace', () => {
    render(<ActiveConnection />);
    const bar = document.querySelector('.active-connection')!;
    expect(bar.textContent).toContain('Голосовое подключение');
    expect(bar.textContent).toContain('Первый');
    fireEvent.click(screen.getByTitle('Отключиться от канала'));
    expect(calls).toEqual(['stop mic', 'leave']);
    expect(state().account.workspace).toBe('k1');
    expect(document.querySelector('.active-connection')).toBeNull();
  });

  it.each([
    ['without a call goes back to the room\'s workspace and chat', 'v1', null, 'k1'],
    ['without a call, in a group call\'s room, selects the call\'s workspace', 'cv', null, 'call:c1'],
    ['with a call opens the conversation with its peer', 'v1', { callId: 'd1', sessionId: 's', peer: bob, state: 'active' }, 'k2'],
  ] as const)('the back button %s', (_case, voiceRoomId, currentCall, workspace) => {
    patchSlice('account', { workspace: 'k2' });
    patchSlice('ui', { homeView: true });
    patchSlice('room', { voiceRoomId });
    Object.assign(state().link.session!, { roomId: voiceRoomId });
    patchSlice('voice', { currentCall });
    render(<ActiveConnection />);
    fireEvent.click(screen.getByTitle('Вернуться к активному подключению'));
    if (currentCall) {
      expect(entries.calls.openDirect).toHaveBeenCalledWith({ id: 'u2', username: 'bob' });
      expect(document.querySelector('.active-connection')!.textContent).toContain('bob');
    } else {
      expect(state().chat.shownTextRoomId).toBe(voiceRoomId);
      expect(state().ui.homeView).toBe(false);
    }
    expect(state().account.workspace).toBe(workspace);
  });
});

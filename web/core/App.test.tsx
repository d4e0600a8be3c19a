import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import type { Bootstrap, Community } from './protocol';
import { registerSubsystem, runFrameHandlers } from './registry';
import type { OwnedFrame } from './session';
import { appStore, patchSlice, resetStore, type AppState, type SliceKey } from './store';
import { fakeSession } from '../testing/session';

const community = (id: string, name: string): Community => ({
  id, name, role: 'member', manage_channels: false, invite_members: false, kick_members: false, rename_server: false,
  manage_messages: false,
});

const record: Bootstrap = {
  user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], calls: [],
  rooms: [{ id: 't1', name: 'общий', kind: 'text', community_id: 'c1' }],
  communities: [community('c1', 'лес'), community('c2', 'Q')],
};

const textSession = () => fakeSession({ textRoomId: 't1', unsubscribeText: vi.fn(), close: vi.fn(), displayRoomId: () => 't1' });

let unplug: (() => void)[];

beforeEach(() => {
  localStorage.clear();
  resetStore();
  unplug = [];
});

afterEach(() => {
  cleanup();
  for (const undo of unplug) undo();
});

function signedIn(session = textSession()) {
  patchSlice('account', { bootstrap: record, workspace: 'c1' });
  patchSlice('link', { session, status: 'online' });
  patchSlice('chat', { shownTextRoomId: 't1' });
  return session;
}

describe('the App root over the store', () => {
  it('leaving a workspace for another ends the text subscription and the shown room', () => {
    const session = signedIn();
    render(<App />);
    expect(document.querySelector('.heading')!.textContent).toContain('общий');
    fireEvent.click(screen.getByLabelText('Сервер лес'));
    expect(session.unsubscribeText).not.toHaveBeenCalled();
    fireEvent.click(screen.getByLabelText('Сервер Q'));
    expect(session.unsubscribeText).toHaveBeenCalledTimes(1);
    expect(appStore.getState().chat.shownTextRoomId).toBe('');
    expect(appStore.getState().account.workspace).toBe('c2');
    expect(localStorage.getItem('quorvane.workspace')).toBe('c2');
    expect(document.querySelector('.heading')!.textContent).toContain('Выберите канал');
  });

  it('signing out runs the subsystems\' steps and starts every slice over but the kept ones', async () => {
    const signOut = vi.fn(async () => undefined);
    const probe = { key: 'probe' as SliceKey, initial: () => ({ value: 0 }) as never };
    unplug.push(registerSubsystem({ name: 'probe', slices: [probe], signOut }));
    const session = signedIn();
    const fresh = appStore.getState();
    appStore.setState({
      probe: { value: 7 },
      account: { ...fresh.account, presence: 'dnd', contacts: [{ id: 'u2', username: 'bob', status: 'accepted', requested_by: 'me' }] },
      room: { voiceRoomId: 'v1', roomPeers: [{ id: 'u2', username: 'bob' }] },
      chat: { shownTextRoomId: 't1' },
      ui: { ...fresh.ui, settingsOpen: true, homeView: true },
      activity: { entries: [{ id: 'a', text: 'событие' }] },
      signIn: { ...fresh.signIn, loginName: 'ann' },
      notice: { toast: 'Привет' },
    } as Partial<AppState>);
    const before = appStore.getState();
    render(<App />);

    await act(async () => { fireEvent.click(screen.getByTitle('Выйти')); });

    expect(signOut).toHaveBeenCalledTimes(1);
    expect(session.close).toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Войти' })).toBeTruthy();
    const signedOut = appStore.getState() as unknown as Record<string, unknown>;
    const kept = before as unknown as Record<string, unknown>;
    // Compared with a store built from scratch: every slice but the kept ones is at its start.
    resetStore();
    const initial = appStore.getState() as unknown as Record<string, unknown>;
    expect(Object.keys(signedOut).sort()).toEqual(Object.keys(initial).sort());
    for (const key of Object.keys(initial)) {
      const expected = ['signIn', 'notice', 'host'].includes(key) ? kept[key] : initial[key];
      expect({ key, value: signedOut[key] }).toEqual({ key, value: expected });
    }
    expect(kept.probe).toEqual({ value: 7 });
  });

  it('a server frame reaches the handler registered for its type only', () => {
    const calls = vi.fn();
    const other = vi.fn();
    unplug.push(registerSubsystem({ name: 'calls', frames: { 'call.ringing': calls } }));
    unplug.push(registerSubsystem({ name: 'screen', frames: { 'room.removed': other } }));
    const session = signedIn();
    render(<App />);
    const frame: OwnedFrame = { type: 'call.ringing', callId: 'c', sessionId: 's', from: { id: 'u2', username: 'bob' } };
    act(() => runFrameHandlers(frame, session));
    expect(calls).toHaveBeenCalledWith(frame, session);
    expect(other).not.toHaveBeenCalled();
    expect(appStore.getState().notice.toast).toBe('');
  });
});

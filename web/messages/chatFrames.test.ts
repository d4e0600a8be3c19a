import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { leaveVoice, selectChannel } from '../core/navigation';
import type { ChatMessage, Room } from '../core/protocol';
import { registerSubsystem, runFrameHandlers } from '../core/registry';
import type { OwnedFrame, RealtimeSession } from '../core/session';
import { appStore, patchSlice, resetStore, type AppState } from '../core/store';
import { fakeSession } from '../testing/session';
import { watchFor } from '../testing/store';
import { chatEvents, chatFrames } from './chatFrames';
import { messagesSlice } from './shownList';
import { loadHistory, mergeHistory } from './localStore';
import { eventually } from '../testing/eventually';

const message = (id: string, roomId: string): ChatMessage => ({
  id, room_id: roomId, user_id: 'u2', username: 'bob', body: 'привет', created_at: '2026-01-01T00:00:00Z',
});

let cleanups: (() => void)[];

const setSession = (session: RealtimeSession | null) => patchSlice('link', { session });
const watch = <T>(selector: (current: AppState) => T): T[] => watchFor(cleanups, selector);

// The store opens its database once per module, so every test uses rooms of its own.
beforeEach(() => {
  vi.stubGlobal('indexedDB', new IDBFactory());
  localStorage.clear();
  resetStore();
  cleanups = [registerSubsystem({
    name: 'messages', slices: [messagesSlice], frames: chatFrames, events: chatEvents,
  })];
});

afterEach(() => {
  for (const cleanup of cleanups.reverse()) cleanup();
  vi.unstubAllGlobals();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
/** A frame from the session shown, or from a stand-in one when none is. */
const frame = (value: OwnedFrame) => runFrameHandlers(value, appStore.getState().link.session ?? fakeSession({}));

describe('chat frames into the local histories', () => {
  it.each([
    ['the displayed room shows the merged history', 'r1', true],
    ['another room only stores it', 'r2', false],
  ])('history: %s', async (_name, shown, expected) => {
    setSession(fakeSession({ textRoomId: shown }));
    const shownLists = watch((current) => current.messages.shownMessages);
    frame({ type: 'chat.history', roomId: 'r1', messages: [message('m2', 'r1'), message('m1', 'r1')] });
    frame({ type: 'chat.message', message: message('m3', 'r1') });
    await settle();
    await eventually(async () => {
      const { loadHistory } = await import('./localStore');
      expect((await loadHistory('me', 'r1')).map((m) => m.id)).toEqual(['m2', 'm1', 'm3']);
    });
    if (expected) await eventually(() => expect(shownLists).toHaveLength(2));
    else expect(shownLists).toEqual([]);
  });

  it('messages that come while a merge runs are stored in one merge, and unchanged rows keep their objects', async () => {
    setSession(fakeSession({ textRoomId: 'r7' }));
    const shownLists = watch((current) => current.messages.shownMessages);
    frame({ type: 'chat.history', roomId: 'r7', messages: [message('m1', 'r7')] });
    for (const id of ['m2', 'm3', 'm4', 'm5']) frame({ type: 'chat.message', message: message(id, 'r7') });
    await eventually(() => expect(shownLists.at(-1)?.map((m) => m.id)).toEqual(['m1', 'm2', 'm3', 'm4', 'm5']));
    await settle();
    expect(shownLists).toHaveLength(2);
    expect(shownLists[1]![0]).toBe(shownLists[0]![0]);
  });

  it('a message without a room goes to the voice room', async () => {
    setSession(fakeSession({ roomId: 'v1' }));
    const shownLists = watch((current) => current.messages.shownMessages);
    const { room_id: _room, ...voiceMessage } = message('m1', 'x');
    frame({ type: 'chat.message', message: voiceMessage as ChatMessage });
    await eventually(() => expect(shownLists).toContainEqual([voiceMessage]));
  });

  it('history without a session does nothing', async () => {
    const shownLists = watch((current) => current.messages.shownMessages);
    frame({ type: 'chat.history', roomId: 'r1', messages: [message('m1', 'r1')] });
    await settle();
    expect(shownLists).toEqual([]);
  });

  it('chat.changed deletes locally and is re-announced as a window event', async () => {
    setSession(fakeSession({ textRoomId: 'r5' }));
    const shownLists = watch((current) => current.messages.shownMessages);
    const heard: unknown[] = [];
    const listener = (event: Event) => heard.push((event as CustomEvent).detail);
    window.addEventListener('quorvane-chat-changed', listener);
    frame({ type: 'chat.history', roomId: 'r5', messages: [message('m1', 'r5'), message('m2', 'r5')] });
    const change: OwnedFrame = { type: 'chat.changed', scope: 'room:r5', messageId: 'm1', action: 'delete' };
    frame(change);
    window.removeEventListener('quorvane-chat-changed', listener);
    expect(heard).toEqual([change]);
    await eventually(() => expect(shownLists.at(-1)).toEqual([message('m2', 'r5')]));
  });

  it('direct.message is re-announced with the message as detail', () => {
    const heard: unknown[] = [];
    const listener = (event: Event) => heard.push((event as CustomEvent).detail);
    window.addEventListener('quorvane-direct-message', listener);
    frame({ type: 'direct.message', message: message('d1', 'x') });
    window.removeEventListener('quorvane-direct-message', listener);
    expect(heard).toEqual([message('d1', 'x')]);
  });


  const voice: Room = { id: 'v1', name: 'Голосовой', kind: 'voice', community_id: 'k1' };

  it('a voice room joined shows its cached chat', async () => {
    const cached = message('m1', 'v1');
    await mergeHistory('me', 'v1', [cached]);
    setSession(fakeSession({}));
    selectChannel(voice);
    await eventually(() => expect(appStore.getState().messages.shownMessages).toEqual([cached]));
  });

  it('a cached chat that arrives after the room was left is dropped', async () => {
    await mergeHistory('me', 'v1', [message('m1', 'v1')]);
    setSession(fakeSession({}));
    selectChannel(voice);
    leaveVoice('k1');
    // A read started later ends later: the first one's answer has been handled by then.
    await loadHistory('me', 'v1');
    expect(appStore.getState().messages.shownMessages).toEqual([]);
  });
});

describe('a message that just came is shown and stored, whatever the dates of the others', () => {
  const DAY = 86_400_000;
  const dated = (id: string, roomId: string, offset: number): ChatMessage => ({
    ...message(id, roomId), created_at: new Date(Date.now() + offset).toISOString(),
  });

  it.each<[string, number, number, 'first' | 'last']>([
    ['2,000 cached messages dated a year ahead', 365 * DAY, 0, 'last'],
    ['2,000 cached messages dated two days ahead', 2 * DAY, 0, 'last'],
    ['2,000 cached messages dated an hour ahead, within the clocks\' leeway', 3_600_000, 0, 'first'],
    ['2,000 cached messages newer than the message\'s own date of 1970', 0, -Date.now(), 'first'],
  ])('%s', async (_name, ahead, own, place) => {
    const room = `dates-${ahead}-${own}`;
    await mergeHistory('me', room, Array.from({ length: 2000 }, (_, i) => dated(`old${i}`, room, ahead + i * 1000)));
    setSession(fakeSession({ textRoomId: room }));
    frame({ type: 'chat.message', message: dated('new', room, own) });
    const placed = (list: readonly ChatMessage[]) => (place === 'last' ? list.at(-1) : list[0])?.id;
    await eventually(() => expect(placed(appStore.getState().messages.shownMessages)).toBe('new'));
    const stored = await loadHistory('me', room);
    expect(stored).toHaveLength(2000);
    expect(placed(stored)).toBe('new');
    // The next one is shown and stored as well; after a sane date it comes after the first.
    frame({ type: 'chat.message', message: dated('next', room, own + 1000) });
    await eventually(() => expect(appStore.getState().messages.shownMessages.map((m) => m.id)).toContain('next'));
    const next = (await loadHistory('me', room)).map((m) => m.id);
    expect(place === 'last' ? next.slice(-2) : next).toEqual(place === 'last' ? ['new', 'next'] : expect.arrayContaining(['next']));
  });
});

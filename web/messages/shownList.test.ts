import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { connectSession } from '../core/connect';
import { coreSubsystem } from '../core/coreSubsystem';
import { leaveVoice, selectChannel, selectWorkspace } from '../core/navigation';
import type { Bootstrap, ChatMessage, Room } from '../core/protocol';
import { registerSubsystem, runFrameHandlers } from '../core/registry';
import { appStore, patchSlice, resetStore } from '../core/store';
import { clearVoiceRoom } from '../core/workspace';
import { keepShown } from './shownList';
import { fakeSession } from '../testing/session';
import { messages } from './index';

const message = (id: string, body = 'привет', extra: Record<string, unknown> = {}): ChatMessage => ({
  id, room_id: 'r1', user_id: 'u1', username: 'bob', body, created_at: '2026-01-01T00:00:00Z', ...extra,
});

describe('keepShown', () => {
  it.each<[string, ChatMessage[], ChatMessage[], boolean[]]>([
    ['equal copies keep the shown objects', [message('a'), message('b')], [message('a'), message('b')], [true, true]],
    ['a changed field takes the new object', [message('a'), message('b')], [message('a'), message('b', 'изменено')], [true, false]],
    ['a field added or taken away takes the new object', [message('a', 'x', { image_id: 'i' }), message('b')],
      [message('a', 'x'), message('b', 'привет', { image_id: 'i' })], [false, false]],
    ['equal nested values count as equal', [message('a', 'x', { reactions: [{ n: 1 }] })],
      [message('a', 'x', { reactions: [{ n: 1 }] })], [true]],
    ['a changed nested value takes the new object', [message('a', 'x', { reactions: [{ n: 1 }] })],
      [message('a', 'x', { reactions: [{ n: 2 }] })], [false]],
    ['a new id, and the oldest gone', [message('a'), message('b')], [message('b'), message('c')], [true, false]],
    ['nothing shown yet', [], [message('a')], [false]],
  ])('%s', (_name, shown, next, kept) => {
    const result = keepShown(shown, next);
    expect(result).toEqual(next);
    expect(result.map((item) => shown.includes(item))).toEqual(kept);
  });
});

describe('the shown list', () => {
  const text: Room = { id: 't1', name: 'общий', kind: 'text', community_id: 'k1' };
  const voice: Room = { id: 'v1', name: 'голос', kind: 'voice', community_id: 'k1' };
  const other: Room = { id: 'v2', name: 'второй', kind: 'voice', community_id: 'k1' };
  const record: Bootstrap = { user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], calls: [], rooms: [text, voice, other], communities: [] };
  const shown = () => appStore.getState().messages.shownMessages;

  let unplug: (() => void)[];
  beforeEach(() => {
    vi.stubGlobal('indexedDB', new IDBFactory());
    // The core's own part of a removed room's frame, as the page has it.
    unplug = [registerSubsystem(coreSubsystem), registerSubsystem(messages)];
    resetStore();
    patchSlice('messages', { shownMessages: [message('m1')] });
  });
  afterEach(() => {
    appStore.getState().link.session?.close();
    for (const step of unplug.reverse()) step();
    vi.unstubAllGlobals();
  });

  it.each<[string, () => void]>([
    ['another workspace is chosen', () => selectWorkspace('k2')],
    ['a text channel is shown', () => selectChannel(text)],
    ['another voice room is joined', () => selectChannel(other)],
    ['the voice room is left', () => leaveVoice('k1')],
    ['the voice room is cleared', clearVoiceRoom],
    ['the voice room is removed', () => runFrameHandlers({ type: 'room.removed', roomId: 'v1' }, fakeSession())],
  ])('goes when %s', (_case, change) => {
    patchSlice('room', { voiceRoomId: 'v1' });
    change();
    expect(shown()).toEqual([]);
  });

  it('stays when the joined voice room is chosen again over its own chat', () => {
    patchSlice('room', { voiceRoomId: 'v1' });
    patchSlice('chat', { shownTextRoomId: 'v1' });
    selectChannel(voice);
    expect(shown()).toEqual([message('m1')]);
  });

  it('goes with a new session', async () => {
    vi.stubGlobal('WebSocket', class { close() {} send() {} });
    vi.stubGlobal('fetch', async () => new Response(JSON.stringify(record)));
    await connectSession('http://s', 'tok', {});
    expect(appStore.getState().link.session).not.toBeNull();
    expect(shown()).toEqual([]);
  });
});

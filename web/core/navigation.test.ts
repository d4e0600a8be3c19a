import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { leaveVoice, selectChannel, selectWorkspace } from './navigation';
import type { Room } from './protocol';
import { registerSubsystem } from './registry';
import { appStore, patchSlice, resetStore } from './store';
import { type MockEntries, plugMockEntries, standInSession } from '../testing/store';

const text: Room = { id: 't1', name: 'общий', kind: 'text', community_id: 'k1' };
const voice: Room = { id: 'v1', name: 'Голосовой', kind: 'voice', community_id: 'k1' };
const other: Room = { id: 'v2', name: 'Второй', kind: 'voice', community_id: 'k2' };
const peer = { id: 'u2', username: 'bob' };

/** A session that records what it was asked, and keeps its room like the real one. */
function recordingSession(roomId = '') {
  const calls: string[] = [];
  const session = {
    me: { id: 'me', username: 'ann' }, roomId,
    subscribeText: (id: string) => calls.push(`subscribe ${id}`),
    unsubscribeText: () => calls.push('unsubscribe'),
    joinRoom(id: string) { calls.push(`join ${id}`); this.roomId = id; },
    leaveRoom() { calls.push('leave'); this.roomId = ''; },
  };
  patchSlice('link', { session: standInSession(session) });
  return { session, calls };
}

/** Records the voice events the owners of the microphone, the share and the control hear, into `calls`. */
function hearVoiceEvents(calls: string[]): () => void {
  const hear = (type: string) => () => { calls.push(`event ${type}`); };
  return registerSubsystem({
    name: 'voice-owners',
    events: { 'voice.joining': hear('voice.joining'), 'voice.leaving': hear('voice.leaving'), 'voice.cleared': hear('voice.cleared') },
  });
}

const state = () => appStore.getState();
let entries: MockEntries;
let unplug: () => void;

beforeEach(() => {
  vi.stubGlobal('indexedDB', new IDBFactory());
  resetStore();
  localStorage.clear();
  ({ entries, unplug } = plugMockEntries());
});

afterEach(() => {
  unplug();
  vi.unstubAllGlobals();
});

function inVoiceRoom() {
  patchSlice('room', { voiceRoomId: 'v1', roomPeers: [peer] });
  return recordingSession('v1');
}

describe('choosing a channel', () => {
  it('a text channel while in a voice room keeps the room, its peers, microphone and share', () => {
    const { calls } = inVoiceRoom();
    const unplugOwners = hearVoiceEvents(calls);
    selectChannel(text);
    unplugOwners();
    expect(calls).toEqual(['subscribe t1']);
    expect(state().chat.shownTextRoomId).toBe('t1');
    expect(state().room).toMatchObject({ voiceRoomId: 'v1', roomPeers: [peer] });
  });

  it('another voice room while in one only waits for the switch', () => {
    const { calls } = inVoiceRoom();
    patchSlice('chat', { shownTextRoomId: 't1' });
    selectChannel(other);
    expect(entries.calls.askRoomSwitch).toHaveBeenCalledWith(other);
    expect(calls).toEqual([]);
    expect(state().chat.shownTextRoomId).toBe('t1');
    expect(state().room).toMatchObject({ voiceRoomId: 'v1', roomPeers: [peer] });
  });

  it('the joined room again shows its chat and ends a text subscription, without a new join', () => {
    const { calls } = inVoiceRoom();
    patchSlice('chat', { shownTextRoomId: 't1' });
    selectChannel(voice);
    expect(calls).toEqual(['unsubscribe']);
    expect(state().chat.shownTextRoomId).toBe('v1');
    expect(state().room.roomPeers).toEqual([peer]);
  });

  it('a voice room joins and tells the owners', () => {
    const { calls } = recordingSession();
    const unplugOwners = hearVoiceEvents(calls);
    patchSlice('room', { roomPeers: [peer] });
    selectChannel(voice);
    unplugOwners();
    expect(calls).toEqual(['unsubscribe', 'event voice.joining', 'join v1']);
    expect(state().room).toMatchObject({ voiceRoomId: 'v1', roomPeers: [] });
    expect(localStorage.getItem('orvenix.room')).toBe('v1');
  });

  it('without a session the state and storage still change', () => {
    selectChannel(voice);
    expect(state().room.voiceRoomId).toBe('v1');
    expect(state().chat.shownTextRoomId).toBe('v1');
  });
});

describe('leaving the voice room', () => {
  it('sends the leave also without a room, and clears the lists in order', () => {
    const { calls } = recordingSession();
    localStorage.setItem('orvenix.room', 'v1');
    patchSlice('room', { roomPeers: [peer] });
    const unplugOwners = hearVoiceEvents(calls);
    leaveVoice('k2');
    unplugOwners();
    expect(calls).toEqual(['unsubscribe', 'event voice.leaving', 'leave', 'event voice.cleared']);
    expect(state().account.workspace).toBe('k2');
    expect(localStorage.getItem('quorvane.workspace')).toBe('k2');
    expect(localStorage.getItem('orvenix.room')).toBeNull();
    expect(state().room).toMatchObject({ voiceRoomId: '', roomPeers: [] });
  });

  it('switching workspace keeps the voice room joined', () => {
    const { calls } = inVoiceRoom();
    selectWorkspace('k2');
    expect(calls).toEqual(['unsubscribe']);
    expect(state().room).toMatchObject({ voiceRoomId: 'v1', roomPeers: [peer] });
  });
});

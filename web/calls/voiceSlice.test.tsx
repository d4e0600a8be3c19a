// The own voice as the core reaches it, with the calls subsystem plugged in as the page plugs it.
import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { coreSubsystem } from '../core/coreSubsystem';
import { leaveVoice, selectChannel, selectWorkspace } from '../core/navigation';
import type { Room } from '../core/protocol';
import { entries, registerSubsystem, runEventHandlers, runFrameHandlers } from '../core/registry';
import { appStore, patchSlice, resetForSignOut, resetStore } from '../core/store';
import { clearVoiceRoom } from '../core/workspace';
import { callSession } from '../testing/calls';
import { calls } from '.';
import type { LocalCallState } from './voiceSlice';

const text: Room = { id: 't1', name: 'общий', kind: 'text', community_id: 'k1' };
const other: Room = { id: 'v2', name: 'Второй', kind: 'voice', community_id: 'k2' };
const call: LocalCallState = { callId: 'c', sessionId: 's1', peer: { id: 'u2', username: 'bob' }, state: 'ringing' };
const state = () => appStore.getState();

let undo: (() => void)[];
beforeEach(() => {
  resetStore();
  localStorage.clear();
  undo = [registerSubsystem(coreSubsystem), registerSubsystem(calls)];
  patchSlice('room', { voiceRoomId: 'v1', roomPeers: [{ id: 'u2', username: 'bob' }] });
  patchSlice('voice', { micOn: true, deafened: true });
});
afterEach(() => {
  cleanup();
  for (const step of undo.reverse()) step();
});

describe('the microphone and the voice room', () => {
  it.each<[string, () => void]>([
    ['the room is cleared', clearVoiceRoom],
    ['the room is removed', () => runFrameHandlers({ type: 'room.removed', roomId: 'v1' }, callSession())],
    ['the user leaves', () => leaveVoice('k1')],
  ])('goes off when %s; the sound stays as it was', (_case, clear) => {
    clear();
    expect(state().room).toEqual({ voiceRoomId: '', roomPeers: [] });
    expect(state().voice).toMatchObject({ micOn: false, deafened: true });
  });

  it('goes off when the chosen microphone went away, and the page says why', () => {
    runEventHandlers({ type: 'microphone.lost', message: 'Выбранный микрофон отключён' });
    expect([state().voice.micOn, state().notice.toast, state().room.voiceRoomId]).toEqual([false, 'Выбранный микрофон отключён', 'v1']);
  });

  it.each<[string, () => void]>([
    ['a text channel is shown', () => selectChannel(text)],
    ['another workspace is chosen', () => selectWorkspace('k2')],
  ])('stays on when %s', (_case, change) => {
    change();
    expect(state().room.voiceRoomId).toBe('v1');
    expect(state().voice.micOn).toBe(true);
  });
});

it('a voice room while the session sits in another is kept as the switch\'s target', () => {
  const session = callSession();
  session.roomId = 'v1';
  patchSlice('link', { session });
  selectChannel(other);
  expect(state().voice.switchTarget).toBe(other);
  expect(state().room.voiceRoomId).toBe('v1');
  expect(session.log).toEqual([]);
});

it('tells the core whether a call is current and its session', () => {
  const told = () => [entries().calls?.hasCurrentCall?.(state()), entries().calls?.callSession?.()];
  expect(told()).toEqual([false, null]);
  patchSlice('voice', { currentCall: call });
  expect(told()).toEqual([true, 's1']);
});

it('a sign-out starts the own voice over', () => {
  patchSlice('voice', { micBusy: true, pttPressed: true, volumeRevision: 3, currentCall: call, switchTarget: other });
  resetForSignOut();
  expect(state().voice).toEqual({
    micOn: false, micBusy: false, deafened: false, pttPressed: false, volumeRevision: 0, currentCall: null, switchTarget: null,
  });
});

import { afterEach, beforeEach, expect, it, vi, type Mock } from 'vitest';
import type { Entries } from '../core/entries';
import { appStore, patchSlice, resetStore } from '../core/store';
import { fakeSession, type FakeSession } from '../testing/session';
import { plugMockEntries, plugOwnVoice } from '../testing/store';
import { hotkeyActions } from './hotkeyActions';

let calls: Entries['calls'];
let unplug: (() => void)[];
let leaveRoom: Mock<FakeSession['leaveRoom']>;

beforeEach(() => {
  resetStore();
  const plugged = plugMockEntries();
  calls = plugged.entries.calls;
  // The current call is the calls subsystem's own voice.
  unplug = [plugged.unplug, plugOwnVoice()];
  patchSlice('account', { workspace: 'c1' });
  leaveRoom = vi.fn();
  patchSlice('link', { session: fakeSession({ leaveRoom, unsubscribeText: vi.fn(), stopMicrophone: vi.fn() }) });
  patchSlice('room', { voiceRoomId: 'v1' });
});

afterEach(() => {
  for (const step of unplug.reverse()) step();
  resetStore();
});

it.each([
  [null, 1],
  ['active', 1],
  ['ringing', 0],
])('the microphone combination with a call %s toggles %i times', (state, count) => {
  patchSlice('voice', { currentCall: state === null ? null : { callId: 'k', sessionId: 's', peer: { id: 'u2', username: 'bob' }, state } });
  hotkeyActions().mic();
  expect(calls.toggleMicrophone).toHaveBeenCalledTimes(count);
});

it.each(['ringing', 'active'])('hang-up ends a %s call', (state) => {
  patchSlice('voice', { currentCall: { callId: 'k', sessionId: 's', peer: { id: 'u2', username: 'bob' }, state } });
  hotkeyActions().hangup();
  expect(calls.hangUp).toHaveBeenCalledTimes(1);
  expect(leaveRoom).not.toHaveBeenCalled();
});

it('hang-up without a call leaves the voice room and keeps the workspace', () => {
  hotkeyActions().hangup();
  expect(leaveRoom).toHaveBeenCalledTimes(1);
  expect(appStore.getState().room.voiceRoomId).toBe('');
  expect(appStore.getState().account.workspace).toBe('c1');
});

it('deafen toggles the sound', () => {
  hotkeyActions().deafen();
  expect(calls.toggleDeafen).toHaveBeenCalledTimes(1);
});

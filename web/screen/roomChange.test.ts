// What the page's voice-room changes end of the share, of remote control and of the microphone,
// with their owners plugged in as the page plugs them.
import { afterEach, beforeEach, expect, it } from 'vitest';
import { leaveVoice, selectChannel } from '../core/navigation';
import type { Room } from '../core/protocol';
import { registerSubsystem } from '../core/registry';
import { appStore, patchSlice, resetStore } from '../core/store';
import { standInSession, standInShare } from '../testing/store';
import { calls } from '../calls';
import { controlSubsystem, screenSubsystem } from '.';

const text: Room = { id: 't1', name: 'общий', kind: 'text', community_id: 'k1' };
const voice: Room = { id: 'v2', name: 'Второй', kind: 'voice', community_id: 'k1' };
const link = { peer: 'u2', session: 's' };

let undo: (() => void)[];
beforeEach(() => {
  resetStore();
  localStorage.clear();
  undo = [registerSubsystem(calls), registerSubsystem(screenSubsystem), registerSubsystem(controlSubsystem)];
});
afterEach(() => {
  for (const step of undo.reverse()) step();
});

/** A session in the room that is its own media and records, in order, what the page asks of it. */
function recordingSession(roomId: string) {
  const log: string[] = [];
  const session = standInSession({
    roomId,
    subscribeText: () => log.push('subscribe'),
    unsubscribeText: () => log.push('unsubscribe'),
    joinRoom: (id: string) => log.push(`join ${id}`),
    leaveRoom: () => log.push('leave'),
    stopMicrophone: () => log.push('stop mic'),
    sendData: (peer: string, message: { kind: string }) => log.push(`${message.kind} to ${peer}`),
  });
  standInShare(session, { stopShare: () => log.push('stop share') });
  patchSlice('link', { session });
  return log;
}

it.each<[string, string, () => void, string[], boolean, typeof link | null]>([
  ['a text channel', 'v1', () => selectChannel(text), ['subscribe'], true, link],
  ['a voice room joined', '', () => selectChannel(voice),
    ['unsubscribe', 'control.revoked to u3', 'stop share', 'join v2'], false, null],
  ['leaving the voice room', 'v1', () => leaveVoice('k1'),
    ['unsubscribe', 'stop mic', 'control.revoked to u3', 'stop share', 'leave'], false, link],
])('%s: what the owners ask of the session, in order, and what goes on', (_name, roomId, change, asked, sharing, controlling) => {
  const log = recordingSession(roomId);
  patchSlice('room', { voiceRoomId: roomId });
  patchSlice('screen', { sharing: true });
  patchSlice('control', { controllingLink: link, grantedControl: { peer: 'u3', session: 'g' } });
  change();
  expect(log).toEqual(asked);
  expect(appStore.getState().screen.sharing).toBe(sharing);
  expect(appStore.getState().control.controllingLink).toEqual(controlling);
  expect(appStore.getState().control.grantedControl).toEqual(sharing ? { peer: 'u3', session: 'g' } : null);
});

// What the page's voice-room changes end of the share and of remote control, with both
// subsystems plugged in as the page plugs them.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { leaveVoice, selectChannel } from '../core/navigation';
import type { Room } from '../core/protocol';
import { registerSubsystem } from '../core/registry';
import { appStore, patchSlice, resetStore } from '../core/store';
import { standInSession, standInShare } from '../testing/store';
import { controlSubsystem, screenSubsystem } from '.';

const text: Room = { id: 't1', name: 'общий', kind: 'text', community_id: 'k1' };
const voice: Room = { id: 'v2', name: 'Второй', kind: 'voice', community_id: 'k1' };
const link = { peer: 'u2', session: 's' };

let undo: (() => void)[];
beforeEach(() => {
  resetStore();
  localStorage.clear();
  undo = [registerSubsystem(screenSubsystem), registerSubsystem(controlSubsystem)];
});
afterEach(() => {
  for (const step of undo.reverse()) step();
});

it.each<[string, string, () => void, boolean, typeof link | null]>([
  ['a text channel', 'v1', () => selectChannel(text), true, link],
  ['a voice room joined', '', () => selectChannel(voice), false, null],
  ['leaving the voice room', 'v1', () => leaveVoice('k1'), false, link],
])('%s: the share goes on %s, control of the peer stays %j', (_name, roomId, change, sharing, controlling) => {
  const session = standInSession({
    roomId, subscribeText: vi.fn(), unsubscribeText: vi.fn(), joinRoom: vi.fn(), leaveRoom: vi.fn(),
    stopMicrophone: vi.fn(), sendData: vi.fn(),
  });
  const share = standInShare(session, { stopShare: vi.fn() });
  patchSlice('link', { session });
  patchSlice('room', { voiceRoomId: roomId });
  patchSlice('screen', { sharing: true });
  patchSlice('control', { controllingLink: link });
  change();
  expect(appStore.getState().screen.sharing).toBe(sharing);
  expect(share.stopShare).toHaveBeenCalledTimes(sharing ? 0 : 1);
  expect(appStore.getState().control.controllingLink).toEqual(controlling);
});

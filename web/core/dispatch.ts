// The core's reactions to a realtime session: its events become page state or a notice, and
// the frames of the room membership and the workspace the core owns become the room's record
// and a reload. Every event then goes to the handlers registered for it.
import { notify } from './activity';
import { runEventHandlers, type FrameHandlers } from './registry';
import { leaveRemovedRooms } from './removedChannel';
import type { SessionEvent } from './sessionEvents';
import { appStore, patchSlice } from './store';
import { clearVoiceRoom, refreshWorkspace } from './workspace';

// A fresh record may lack rooms of the last one, the shown room or the joined voice room among
// them: the page then moves on. `joined` is the voice room the page was in as the reload began.
async function reloadAndFollow(joined = appStore.getState().room.voiceRoomId): Promise<void> {
  const before = appStore.getState().account.bootstrap;
  await refreshWorkspace();
  leaveRemovedRooms(before, joined);
}

const reload = () => void reloadAndFollow();

function coreRow(event: SessionEvent): void {
  switch (event.type) {
    case 'status':
      patchSlice('link', { status: event.status });
      return;
    case 'workspace':
      reload();
      return;
    case 'error':
    case 'auth.refused':
      notify(event.message);
      return;
    case 'latency':
      patchSlice('link', { latency: { server: event.server, peers: event.peers } });
      return;
    default:
      return;
  }
}

export function handleSessionEvent(event: SessionEvent): void {
  coreRow(event);
  runEventHandlers(event);
}

/** The frames the core owns: the joined room's record, the room taken away, and the workspace changed. */
export const coreFrames: FrameHandlers = {
  'room.joined': ({ roomId, peers }, session) => {
    // A late list of a room already left must not fill the current one.
    if (session.roomId === roomId) patchSlice('room', { roomPeers: peers });
  },
  'room.presence': ({ peers }, session) => {
    patchSlice('room', { roomPeers: peers.filter((peer) => peer.id !== session.me.id) });
  },
  'room.removed': () => {
    const joined = appStore.getState().room.voiceRoomId;
    clearVoiceRoom();
    void reloadAndFollow(joined);
  },
  'text.removed': reload,
  'workspace.changed': reload,
};

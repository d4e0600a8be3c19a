// The transfers of each realtime session, reached through the session's peer mesh: its open
// channels, and the hooks through which it hands over file frames and dropped peers.
import type { RealtimeSession } from '../../core/session';
import { createFileTransfers, type FileTransfers } from './transfers';

const transfers = new WeakMap<RealtimeSession, FileTransfers>();

export function filesOf(session: RealtimeSession): FileTransfers {
  let files = transfers.get(session);
  if (!files) {
    files = createFileTransfers({
      channel: (peerId) => session.channel(peerId),
      roomId: () => session.roomId,
      emit: (event) => session.emit(event),
    });
    transfers.set(session, files);
  }
  return files;
}

/** Plugs a new session's transfers into its peer mesh. */
export function attachFiles(session: RealtimeSession): void {
  const files = filesOf(session);
  session.mediaHooks.fileArrival = (peerId, length) => files.noteArrival(peerId, length);
  session.mediaHooks.fileFrame = (peerId, frame) => (frame instanceof ArrayBuffer
    ? files.receiveChunk(peerId, frame)
    : files.handleMessage(peerId, frame));
  session.mediaHooks.peerDropped = (peerId) => files.dropPeer(peerId);
}

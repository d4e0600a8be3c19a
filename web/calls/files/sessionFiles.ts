// The transfers of each realtime session, on the open channels of its media, and their route:
// the "file." messages, the chunks, and the dropped peers of the session's peer mesh.
import { CHANNEL_NOT_OPEN, type ChannelRoute } from '../../core/channelRoute';
import type { RealtimeSession } from '../../core/session';
import { mediaOf } from '../media';
import { createFileTransfers, type FileTransfers } from './transfers';

const transfers = new WeakMap<RealtimeSession, FileTransfers>();

export function filesOf(session: RealtimeSession): FileTransfers {
  let files = transfers.get(session);
  if (!files) {
    files = createFileTransfers({
      channel: (peerId) => {
        const media = mediaOf(session);
        if (!media) throw new Error(CHANNEL_NOT_OPEN);
        return media.channel(peerId);
      },
      roomId: () => session.roomId,
      emit: (event) => session.emit(event),
    });
    transfers.set(session, files);
  }
  return files;
}

/** The route of a session's transfers on its peer mesh. */
export function fileRoute(session: RealtimeSession): ChannelRoute {
  const files = filesOf(session);
  return {
    prefix: 'file.',
    receive: (peerId, message) => files.handleMessage(peerId, message),
    receiveBytes: (peerId, frame) => files.receiveChunk(peerId, frame),
    bytesArrived: (peerId, length) => files.noteArrival(peerId, length),
    peerDropped: (peerId) => files.dropPeer(peerId),
  };
}

// The route of a session's transfers on its peer mesh: the "file." messages, the chunks, and
// the dropped peers.
import type { ChannelRoute } from '../../core/channelRoute';
import type { RealtimeSession } from '../../core/session';
import { filesOf } from './fileActions';
import { fileGuards, type FileKind } from './fileMessages';

export function fileRoute(session: RealtimeSession): ChannelRoute<FileKind> {
  const files = filesOf(session);
  return {
    guards: fileGuards,
    receive: (peerId, message) => files.handleMessage(peerId, message),
    receiveBytes: (peerId, frame) => files.receiveChunk(peerId, frame),
    bytesArrived: (peerId, length) => files.noteArrival(peerId, length),
    peerDropped: (peerId, left) => files.dropPeer(peerId, left),
  };
}

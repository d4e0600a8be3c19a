// The transfers of each realtime session. The peer mesh hands over how to reach a peer's open
// channel; until it does, every channel counts as not connected.
import { CHANNEL_NOT_OPEN, type RealtimeSession } from '../../core/session';
import { createFileTransfers, type FileChannel, type FileTransfers } from './transfers';

export type ChannelSource = (peerId: string) => FileChannel;

const sources = new WeakMap<RealtimeSession, ChannelSource>();
const transfers = new WeakMap<RealtimeSession, FileTransfers>();

export function provideChannels(session: RealtimeSession, source: ChannelSource): void {
  sources.set(session, source);
}

export function filesOf(session: RealtimeSession): FileTransfers {
  let files = transfers.get(session);
  if (!files) {
    files = createFileTransfers({
      channel: (peerId) => {
        const source = sources.get(session);
        if (!source) throw new Error(CHANNEL_NOT_OPEN);
        return source(peerId);
      },
      roomId: () => session.roomId,
      emit: (event) => session.emit(event),
    });
    transfers.set(session, files);
  }
  return files;
}

// The data channel between two peers carries messages of many owners. Each owner registers a
// route for the kinds that start with its prefix and decodes them itself, so the channel that
// carries them knows no kind.
import type { RealtimeSession } from './session';

/** A message between peers on their data channel, tagged by its dotted `kind`. */
export interface PeerMessage {
  kind: string;
  [field: string]: unknown;
}

export const CHANNEL_NOT_OPEN = 'P2P-канал ещё не подключён';

export interface ChannelRoute {
  /** The route takes the messages whose kind starts with this, e.g. "file.". */
  readonly prefix: string;
  /** One message from the peer, in the order of the peer's channel. */
  receive(peerId: string, message: PeerMessage): Promise<void> | void;
  /** A binary frame from the peer, in the order of the channel; the first route that takes them gets all. */
  receiveBytes?(peerId: string, frame: ArrayBuffer): Promise<void> | void;
  /** A binary frame's length as it arrives, before it waits its turn behind the frames before it. */
  bytesArrived?(peerId: string, length: number): void;
  /** The messages the channel sends when it opens. */
  greeting?(peerId: string): PeerMessage[];
  channelClosed?(peerId: string): void;
  /** The peer is dropped, its channel and connection closed. */
  peerDropped?(peerId: string): void;
}

/** A subsystem's route for the peer channels of one session. */
export type ChannelRouteMaker = (session: RealtimeSession) => ChannelRoute;

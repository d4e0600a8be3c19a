// The data channel between two peers carries messages of many owners. Each owner declares its
// kinds with their fields on `PeerMessages` and registers a route that names a guard for each
// of its kinds: the mesh checks a message once against its kind's guard and hands it to that
// route, so it knows no kind itself.
import type { RealtimeSession } from './session';

/**
 * The messages between peers by kind, with the fields a receiver may rely on once the kind's
 * guard passed: each owner adds its kinds by declaration merging. A field its receiver checks
 * itself (it answers a malformed message) is `unknown`.
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface PeerMessages {}

export type PeerMessageKind = keyof PeerMessages;

/** A message of the kind, or of any of the kinds. */
export type PeerMessageOf<K extends PeerMessageKind> = K extends PeerMessageKind ? { kind: K } & PeerMessages[K] : never;

export type PeerMessage = PeerMessageOf<PeerMessageKind>;

/** A message as it arrived: an object with a text kind, its other fields not checked yet. */
export interface ArrivedMessage {
  readonly kind: string;
  readonly [field: string]: unknown;
}

/** Per kind, whether a message that arrived with that kind carries its fields; one that fails is dropped. */
export type PeerMessageGuards<K extends PeerMessageKind> = {
  readonly [P in K]: (message: ArrivedMessage) => message is PeerMessageOf<P>;
};

/** The guard of a kind whose fields its receiver checks itself: every message of the kind passes. */
export function anyFields<K extends PeerMessageKind>(message: ArrivedMessage): message is PeerMessageOf<K> {
  return typeof message.kind === 'string';
}

export const CHANNEL_NOT_OPEN = 'P2P-канал ещё не подключён';

/** A peer's connection and its data channel, as the mesh holds them. */
export interface PeerLink {
  readonly pc: RTCPeerConnection;
  readonly dc: RTCDataChannel | null;
}

/** What a route's maker gets of the session's peer mesh. */
export interface MeshLink {
  /** The joined room's peers with a connection. */
  readonly peers: ReadonlyMap<string, PeerLink>;
  /** One message on the peer's open data channel; throws CHANNEL_NOT_OPEN otherwise. */
  sendData(peerId: string, message: PeerMessage): void;
}

/** A route's part of the peer connections: the received tracks of one kind, and what it sends. */
export interface TrackRoute {
  /** The kind of the received tracks it takes ("video"); the mesh keeps the peers' voices itself. */
  readonly kind: string;
  receive(peerId: string, track: MediaStreamTrack): void;
  /** A connection was made for the peer, before its channel. */
  connectionAdded?(peerId: string): void;
  /** A connection became "connected", or its negotiation came back to "stable". */
  connectionSettled?(connection: RTCPeerConnection): void;
  /** The mesh closes: what the route sends ends. */
  close?(): void;
}

export interface ChannelRoute<K extends PeerMessageKind> {
  /** The kinds the route takes, each with its guard. */
  readonly guards: PeerMessageGuards<K>;
  /** One message that passed its kind's guard, in the order of the peer's channel. */
  receive(peerId: string, message: PeerMessageOf<K>): Promise<void> | void;
  /** A binary frame from the peer, in the order of the channel; the first route that takes them gets all. */
  receiveBytes?(peerId: string, frame: ArrayBuffer): Promise<void> | void;
  /** A binary frame's length as it arrives, before it waits its turn behind the frames before it. */
  bytesArrived?(peerId: string, length: number): void;
  /** The messages the channel sends when it opens. */
  greeting?(peerId: string): PeerMessage[];
  channelClosed?(peerId: string): void;
  /**
   * The peer is dropped, its channel and connection closed: `left` when the peer itself went,
   * false when this page let all its peers go (its own leave, another room, a lost link, the end).
   */
  peerDropped?(peerId: string, left: boolean): void;
  readonly tracks?: TrackRoute;
}

/** A route of any kinds, as the mesh holds it. */
export type AnyChannelRoute = Omit<ChannelRoute<never>, 'guards'> & {
  readonly guards: Readonly<Record<string, (message: ArrivedMessage) => boolean>>;
};

/** A subsystem's route for the peer channels of one session, made with the session's mesh. */
export type ChannelRouteMaker = (session: RealtimeSession, mesh: MeshLink) => AnyChannelRoute;

/** How a subsystem registers its route: the load of its maker, whose code may be a chunk of its own. */
export type ChannelRouteSource = () => Promise<ChannelRouteMaker>;

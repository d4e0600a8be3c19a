// The data channel of each peer connection: its settings, its greeting, and the in-order
// handling of what arrives on it: each message is checked once against the guard its kind's
// route names, and only then handed to that route.
import { errorText } from '../../core/api';
import { CHANNEL_NOT_OPEN, type AnyChannelRoute, type ArrivedMessage, type PeerMessage } from '../../core/channelRoute';
import { createMemberBudget, memberBudgetOf } from '../../core/memberBudget';
import type { RealtimeSession } from '../../core/session';
import type { MeshPeer } from './peerState';

export const CHANNEL_LABEL = 'orvenix';
/** Below this many buffered bytes the channel reports that a sender may go on. */
export const LOW_WATER_BYTES = 65_536;
const FILE_FAILURE_PREFIX = 'Передача файла: ';

/** The JSON object a text frame holds; null for anything else (no JSON, a null, a plain value). */
function parseMessage(frame: string): ArrivedMessage | null {
  try {
    const message: unknown = JSON.parse(frame);
    return typeof message === 'object' && message !== null ? (message as ArrivedMessage) : null;
  } catch {
    return null;
  }
}

/** A kind's guard and the route that takes the kind. */
interface KindTaker {
  guard(message: ArrivedMessage): boolean;
  route: AnyChannelRoute;
}

export class PeerChannels {
  private readonly bytesRoute: AnyChannelRoute | undefined;
  /** The page's log takes a few lines a minute of each member's frames that are no message; the user sees none. */
  private readonly logged = createMemberBudget();
  /** Own keys only, so a kind such as "constructor" finds no guard. */
  private readonly takers = new Map<string, KindTaker>();

  constructor(
    private readonly session: RealtimeSession,
    private readonly peers: Map<string, MeshPeer>,
    private readonly routes: readonly AnyChannelRoute[],
  ) {
    this.bytesRoute = routes.find((route) => route.receiveBytes);
    for (const route of routes) {
      for (const [kind, guard] of Object.entries(route.guards)) if (!this.takers.has(kind)) this.takers.set(kind, { guard, route });
    }
  }

  attach(peerId: string, channel: RTCDataChannel): void {
    const peer = this.peers.get(peerId);
    if (!peer) return;
    peer.dc = channel;
    channel.binaryType = 'arraybuffer';
    channel.bufferedAmountLowThreshold = LOW_WATER_BYTES;
    // One frame is handled only after the one before it, across its waits.
    let chain = Promise.resolve();
    channel.addEventListener('message', (event: MessageEvent) => {
      let data: unknown = event.data;
      if (typeof data === 'string') {
        // Read at once: a frame that holds no message takes no place in the chain.
        data = parseMessage(data);
        if (data === null) {
          this.noteMalformed(peerId, event.data as string);
          return;
        }
      }
      const length = data instanceof ArrayBuffer ? data.byteLength : data instanceof Blob ? data.size : -1;
      if (length >= 0) this.bytesRoute?.bytesArrived?.(peerId, length);
      chain = chain.then(() => this.onFrame(peerId, data)).catch((failure: unknown) => {
        // The member's frames may fail one after another: their notices take its tokens.
        if (memberBudgetOf(this.session).spend(peerId)) this.session.emit({ type: 'error', message: FILE_FAILURE_PREFIX + errorText(failure) });
      });
    });
    const greet = () => {
      try {
        for (const route of this.routes) {
          for (const message of route.greeting?.(peerId) ?? []) channel.send(JSON.stringify(message));
        }
      } catch {
        // A channel that closed at once greets nobody.
      }
    };
    channel.addEventListener('open', greet);
    if (channel.readyState === 'open') greet();
    channel.addEventListener('close', () => {
      for (const route of this.routes) route.channelClosed?.(peerId);
    });
  }

  channel(peerId: string): RTCDataChannel {
    const channel = this.peers.get(peerId)?.dc;
    if (!channel || channel.readyState !== 'open') throw new Error(CHANNEL_NOT_OPEN);
    return channel;
  }

  send(peerId: string, message: PeerMessage): void {
    this.channel(peerId).send(JSON.stringify(message));
  }

  /** A frame that is no message goes as one of no known kind does, with a line in the log while the member's allowance lasts. */
  private noteMalformed(peerId: string, frame: string): void {
    if (this.logged.spend(peerId)) console.warn(`Dropped a peer frame that is no message from ${peerId}:`, frame.slice(0, 200));
  }

  /** The peer is dropped: each route ends what it held of it, in the order of the routes. */
  peerDropped(peerId: string, left: boolean): void {
    for (const route of this.routes) route.peerDropped?.(peerId, left);
  }

  /** One frame in the chain's order: bytes, a Blob, or the object a text frame held. */
  private async onFrame(peerId: string, data: unknown): Promise<void> {
    const frame = data instanceof Blob ? await data.arrayBuffer() : data;
    if (frame instanceof ArrayBuffer) {
      await this.bytesRoute?.receiveBytes?.(peerId, frame);
      return;
    }
    if (typeof frame !== 'object' || frame === null) return;
    const message = frame as ArrivedMessage;
    const kind: unknown = message.kind;
    if (typeof kind !== 'string') return;
    const taker = this.takers.get(kind);
    if (!taker?.guard(message)) return;
    // The guard of the route's own kind passed: the message has that kind's fields.
    await taker.route.receive(peerId, message as never);
  }
}

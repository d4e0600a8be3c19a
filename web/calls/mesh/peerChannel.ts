// The data channel of each peer connection: its settings, its greeting, and the in-order
// handling of what arrives on it.
import { errorText } from '../../core/api';
import { CHANNEL_NOT_OPEN, type PeerMessage, type RealtimeSession } from '../../core/session';
import type { ScreenShare } from '../../screen';
import type { MeshPeer } from './peerState';

export const CHANNEL_LABEL = 'orvenix';
/** Below this many buffered bytes the channel reports that a sender may go on. */
export const LOW_WATER_BYTES = 65_536;
export const FILE_FAILURE_PREFIX = 'Передача файла: ';
export const CONTROL_DENIED_TEXT = 'Удалённое управление отклонено или недоступно на устройстве друга';

const FILE_KINDS = new Set(['file.offer', 'file.accept', 'file.reject', 'file.ack', 'file.end', 'file.received', 'file.abort']);

export class PeerChannels {
  constructor(
    private readonly session: RealtimeSession,
    private readonly peers: Map<string, MeshPeer>,
    private readonly share: ScreenShare,
  ) {}

  attach(peerId: string, channel: RTCDataChannel): void {
    const peer = this.peers.get(peerId);
    if (!peer) return;
    peer.dc = channel;
    channel.binaryType = 'arraybuffer';
    channel.bufferedAmountLowThreshold = LOW_WATER_BYTES;
    // One frame is handled only after the one before it, across its waits.
    let chain = Promise.resolve();
    channel.addEventListener('message', (event: MessageEvent) => {
      const data: unknown = event.data;
      const length = data instanceof ArrayBuffer ? data.byteLength : data instanceof Blob ? data.size : -1;
      if (length >= 0) this.session.mediaHooks.fileArrival?.(peerId, length);
      chain = chain.then(() => this.onMessage(peerId, event.data)).catch((failure: unknown) => {
        this.session.emit({ type: 'error', message: FILE_FAILURE_PREFIX + errorText(failure) });
      });
    });
    const greet = () => {
      try {
        for (const message of this.share.channelGreeting(peerId)) channel.send(JSON.stringify(message));
      } catch {
        // A channel that closed at once greets nobody.
      }
    };
    channel.addEventListener('open', greet);
    if (channel.readyState === 'open') greet();
    channel.addEventListener('close', () => this.session.emit({ type: 'control.revoked', from: peerId }));
  }

  channel(peerId: string): RTCDataChannel {
    const channel = this.peers.get(peerId)?.dc;
    if (!channel || channel.readyState !== 'open') throw new Error(CHANNEL_NOT_OPEN);
    return channel;
  }

  send(peerId: string, message: PeerMessage): void {
    this.channel(peerId).send(JSON.stringify(message));
  }

  async onMessage(peerId: string, data: unknown): Promise<void> {
    const frame = data instanceof Blob ? await data.arrayBuffer() : data;
    if (frame instanceof ArrayBuffer) {
      await this.session.mediaHooks.fileFrame?.(peerId, frame);
      return;
    }
    if (typeof frame !== 'string') return;
    const message = JSON.parse(frame) as Record<string, unknown>;
    // Reading the kind of a JSON null throws, which the chain reports like a parse failure.
    const kind = message.kind;
    if (typeof message !== 'object' || typeof kind !== 'string') return;
    if (FILE_KINDS.has(kind)) await this.session.mediaHooks.fileFrame?.(peerId, message as PeerMessage);
    else this.dispatch(peerId, kind, message);
  }

  private dispatch(from: string, kind: string, message: Record<string, unknown>): void {
    const emit = (event: Parameters<RealtimeSession['emit']>[0]) => this.session.emit(event);
    const { session, event } = message;
    switch (kind) {
      case 'screen.available':
        emit({ type: 'screen.available', peerId: from, available: message.available === true });
        return;
      case 'screen.watch':
        this.share.handleScreenWatch(from, message.active);
        return;
      case 'control.request':
        emit({ type: 'control.request', from });
        return;
      case 'control.granted':
        if (typeof session === 'string') emit({ type: 'control.granted', from, session });
        return;
      case 'control.denied':
        emit({ type: 'error', message: CONTROL_DENIED_TEXT });
        return;
      case 'control.revoked':
        emit({ type: 'control.revoked', from });
        return;
      case 'control.input':
        if (typeof session === 'string' && event !== null && typeof event === 'object'
          && typeof (event as { kind?: unknown }).kind === 'string') {
          emit({ type: 'control.input', from, session, event });
        }
    }
  }
}

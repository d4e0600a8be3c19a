// One session's peer-to-peer file transfers: the offers this page makes, the messages and
// chunks of its peers handed to the transfer they belong to, and the clean-up when a peer goes.
// Each transfer is an object with one end (`outgoingTransfer.ts`, `incomingTransfer.ts`); every
// way a transfer stops goes through it, so each end is told once.
import type { PeerMessage, PeerMessageOf } from '../../core/channelRoute';
import {
  ABORTED, BAD_SIZE, CHAIN_LIMIT, CHANNEL_POLL_MS, CHANNEL_UNAVAILABLE, CHANNEL_WAIT_MS, DECLINED, EMPTY_FILE, PEER_GONE,
  PEER_LOST, RECEIVER_FAILED, TOO_BIG, TRANSFER_PENDING, UNANSWERED,
} from './constants';
import { FAILED, isCount, REPLACED, type FileKind, type RejectReason } from './fileMessages';
import { IncomingTransfer } from './incomingTransfer';
import { cutName, sanitiseName } from './names';
import { OutgoingTransfer } from './outgoingTransfer';
import type { FileSink, TransferFile, TransferLink } from './transferLink';
import { createWakeups } from './wakeups';

export type { ChannelEvent, FileChannel, FileSink, TransferFile, TransferLink } from './transferLink';
export { failureText } from './transferLink';

/** The transfers of one session; `incoming` is keyed by peer, `outgoing` by transfer id. */
export interface FileTransfers {
  readonly incoming: ReadonlyMap<string, IncomingTransfer>;
  readonly outgoing: ReadonlyMap<string, OutgoingTransfer>;
  /** Something a wait may be watching changed outside the transfers (a channel opened, the room). */
  wake(): void;
  /** Resolves with the offer's transfer id once it is sent. */
  offerFile(peerId: string, file: TransferFile | null | undefined): Promise<string>;
  /** Accepts the peer's pending offer; false when the session holds no such offer. */
  acceptFile(peerId: string, id: string, sink?: FileSink): boolean;
  /**
   * Refuses the transfer of this id; the peer's other offer, if it holds one, stays. `replaced`
   * when the user never answered it: a newer offer took its place.
   */
  rejectFile(peerId: string, id: string, reason?: RejectReason): void;
  /** Counts a frame as it arrives, before it waits its turn in the channel's chain. */
  noteArrival(peerId: string, length: number): void;
  /**
   * One binary frame, in the chain's order; a failure is the chain's to report. With a sink it
   * resolves once the chunk waits for its write: the write's own failure is reported when it comes.
   */
  receiveChunk(peerId: string, data: ArrayBuffer): Promise<void>;
  /** A peer's "file." message, in the chain's order. */
  handleMessage(peerId: string, message: PeerMessageOf<FileKind>): Promise<void>;
  /**
   * The transfer step of dropping a peer, after its channel and connection are closed; `left`
   * when the peer itself went, false when this page's own link to the room did.
   */
  dropPeer(peerId: string, left: boolean): void;
}

export function createFileTransfers(link: TransferLink): FileTransfers {
  const incoming = new Map<string, IncomingTransfer>();
  const outgoing = new Map<string, OutgoingTransfer>();
  /** Peers with an offer between its checks and its record: one outgoing transfer per peer. */
  const reserved = new Set<string>();
  /** Bytes of each peer's frames that arrived and wait for their handling. */
  const queued = new Map<string, number>();
  const wakeups = createWakeups();

  const forgetIncoming = (transfer: IncomingTransfer): void => {
    if (incoming.get(transfer.peerId) === transfer) incoming.delete(transfer.peerId);
  };
  const forgetOutgoing = (transfer: OutgoingTransfer): void => {
    if (outgoing.get(transfer.id) === transfer) outgoing.delete(transfer.id);
  };

  function send(peerId: string, message: PeerMessage): void {
    link.channel(peerId).send(JSON.stringify(message));
  }

  function hasOpenChannel(peerId: string): boolean {
    try {
      link.channel(peerId);
      return true;
    } catch {
      return false;
    }
  }

  async function offerFile(peerId: string, file: TransferFile | null | undefined): Promise<string> {
    if (!file || !isCount(file.size) || file.size < 0) throw new Error(BAD_SIZE);
    if (file.size === 0) throw new Error(EMPTY_FILE);
    const busy = reserved.has(peerId) || Array.from(outgoing.values()).some((t) => t.peerId === peerId);
    if (busy) throw new Error(TRANSFER_PENDING);
    reserved.add(peerId);
    // The mesh tells nobody when a channel opens, so this one wait also looks on a timer.
    const poll = setInterval(wakeups.wake, CHANNEL_POLL_MS);
    try {
      const room = link.roomId();
      await wakeups.until(
        () => hasOpenChannel(peerId),
        () => (link.roomId() === '' || link.roomId() !== room ? CHANNEL_UNAVAILABLE : null),
        CHANNEL_WAIT_MS, CHANNEL_UNAVAILABLE,
      );
      const id = crypto.randomUUID();
      // An offer that never left would block this peer for good: it is stored once it is sent.
      send(peerId, { kind: 'file.offer', id, name: cutName(file.name), size: file.size });
      outgoing.set(id, new OutgoingTransfer(id, peerId, file, link, forgetOutgoing));
      return id;
    } finally {
      clearInterval(poll);
      reserved.delete(peerId);
    }
  }

  function acceptFile(peerId: string, id: string, sink?: FileSink): boolean {
    const transfer = incoming.get(peerId);
    if (!transfer || transfer.id !== id || transfer.accepted) return false;
    transfer.accept(sink);
    return true;
  }

  function rejectFile(peerId: string, id: string, reason?: RejectReason): void {
    // Only the refused transfer goes: an older offer's refusal, answered after its sender
    // dropped and offered anew, must not take the new offer with it.
    const transfer = incoming.get(peerId);
    if (transfer?.id === id) void transfer.end({ kind: 'declined' });
    send(peerId, reason ? { kind: 'file.reject', id, reason } : { kind: 'file.reject', id });
  }

  function noteArrival(peerId: string, length: number): void {
    const waiting = (queued.get(peerId) ?? 0) + length;
    queued.set(peerId, waiting);
    const transfer = incoming.get(peerId);
    // What waits for a write counts as what waits in the chain: both are held in memory.
    if (!transfer?.accepted || waiting + transfer.waitingBytes <= CHAIN_LIMIT) return;
    // A sender that ignores acknowledgements would fill memory up to the offered size.
    void transfer.end({ kind: 'failed', text: TOO_BIG, abort: true });
  }

  async function receiveChunk(peerId: string, data: ArrayBuffer): Promise<void> {
    queued.set(peerId, Math.max(0, (queued.get(peerId) ?? 0) - data.byteLength));
    await incoming.get(peerId)?.take(data);
  }

  async function handleMessage(peerId: string, message: PeerMessageOf<FileKind>): Promise<void> {
    const id = message.id;
    const own = typeof id === 'string' ? outgoing.get(id) : undefined;
    const mine = own?.peerId === peerId ? own : undefined;
    switch (message.kind) {
      case 'file.offer':
        return takeOffer(peerId, message);
      case 'file.accept':
        mine?.accept(message.ack);
        return;
      case 'file.ack':
        mine?.acknowledge(message.received);
        return;
      case 'file.received':
        mine?.confirm();
        return;
      case 'file.end': {
        // Chunks carry no id: an end is the sender's end of its accepted transfer, whatever id it
        // names. Without one it matches nothing and is dropped.
        const theirs = incoming.get(peerId);
        if (theirs?.accepted) await theirs.finish(id);
        return;
      }
      case 'file.abort': {
        // Only a transfer with the sender ends, and only then is it told; any other abort is dropped.
        mine?.end({ sent: false, text: ABORTED, abort: false });
        const theirs = incoming.get(peerId);
        if (theirs && theirs.id === id) await theirs.end({ kind: 'failed', text: ABORTED, abort: false });
        return;
      }
      case 'file.reject':
        mine?.end({ sent: false, text: refusalText(message.reason), abort: false });
        return;
    }
  }

  function takeOffer(peerId: string, message: PeerMessageOf<'file.offer'>): void {
    const { id, name, size } = message;
    if (typeof id !== 'string' || typeof name !== 'string' || !isCount(size) || size <= 0 || incoming.has(peerId)) {
      send(peerId, { kind: 'file.reject', id });
      return;
    }
    const stored = sanitiseName(name);
    incoming.set(peerId, new IncomingTransfer(peerId, id, stored, size, link, forgetIncoming));
    link.emit({ type: 'file.offer', from: peerId, id, name: stored, size });
  }

  function dropPeer(peerId: string, left: boolean): void {
    queued.delete(peerId);
    const transfer = incoming.get(peerId);
    // A received file stops with the sender's abort; an offer still waiting for its answer goes,
    // and says that its sender went only when the sender did.
    void transfer?.end({ kind: 'failed', text: transfer.accepted ? ABORTED : left ? PEER_GONE : PEER_LOST, abort: false });
    for (const sending of Array.from(outgoing.values())) {
      if (sending.peerId === peerId) sending.end({ sent: false, text: PEER_LOST, abort: false });
    }
    wakeups.wake();
  }

  return {
    incoming, outgoing, wake: wakeups.wake, offerFile, acceptFile, rejectFile, noteArrival, receiveChunk, handleMessage, dropPeer,
  };
}

/** What the sender of a refused offer reads: a plain refusal is the receiver's own decline. */
function refusalText(reason: unknown): string {
  if (reason === REPLACED) return UNANSWERED;
  return reason === FAILED ? RECEIVER_FAILED : DECLINED;
}

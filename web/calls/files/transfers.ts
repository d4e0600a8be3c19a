// One session's peer-to-peer file transfers: offers, the acknowledged sending loop, the
// receive path and the clean-up when a peer goes. It speaks through a small link to the peer
// mesh: the peer's open channel, the joined room, and where its events and failures go.
import type { PeerMessage, PeerMessageOf } from '../../core/channelRoute';
import {
  ABORTED, ACK_LOST, ACK_WAIT_MS, ACK_WINDOW, BAD_SIZE, BUFFER_HIGH, BUFFER_LOW, CANCELLED, CHAIN_LIMIT,
  CHANNEL_POLL_MS, CHANNEL_UNAVAILABLE, CHANNEL_WAIT_MS, CONFIRM_WAIT_MS, CONNECTION_LOST, DECLINED, DRAIN_WAIT_MS, EMPTY_FILE,
  INCOMPLETE, NOT_CONFIRMED, PEER_DISCONNECTED, PEER_GONE, PEER_LOST, READ_BLOCK, STORE_BATCH, TOO_BIG, TRANSFER_PENDING,
  fileChunkSize,
} from './constants';
import type { Direction, FileEvent } from './filesSlice';
import { isCount, type FileKind } from './fileMessages';
import { cutName, sanitiseName } from './names';
import { createWakeups } from './wakeups';

/** What a sender reads: a name, a size and byte ranges read one at a time. */
export interface TransferFile {
  readonly name: string;
  readonly size: number;
  slice(start: number, end: number): Blob;
}

/** Where a receiver stores a file; `abort` may come while a `write` is pending, or twice. A
 * `write` starts only once the one before it settled. */
export interface FileSink {
  write(bytes: Uint8Array): Promise<void>;
  close(): Promise<void>;
  abort(): Promise<void>;
}

export type ChannelEvent = 'bufferedamountlow' | 'close';

/** The part of a data channel the transfers use. */
export interface FileChannel {
  readonly readyState: string;
  readonly bufferedAmount: number;
  bufferedAmountLowThreshold: number;
  send(data: string | ArrayBuffer): void;
  addEventListener(type: ChannelEvent, listener: () => void): void;
  removeEventListener(type: ChannelEvent, listener: () => void): void;
}

export interface TransferLink {
  /** The peer's open channel; throws "P2P-канал ещё не подключён" otherwise. */
  channel(peerId: string): FileChannel;
  /** The joined voice room, "" when none. */
  roomId(): string;
  /** Every end of a transfer, its failures too, goes here, naming its file and peer. */
  emit(event: FileEvent): void;
}

interface OutgoingTransfer {
  peerId: string;
  file: TransferFile;
  pumping?: boolean;
  ackSupported?: boolean;
  acknowledged?: number;
  confirmed?: boolean;
}

interface IncomingTransfer {
  id: string;
  name: string;
  size: number;
  accepted: boolean;
  chunks: ArrayBuffer[];
  received: number;
  sink?: FileSink;
  /** Chunks taken from the chain that wait for the next write, and their bytes. */
  waiting: Uint8Array[];
  waitingBytes: number;
  /** The sink's writes until nothing waits, with their acknowledgements; it never rejects. */
  storing?: Promise<void>;
}

function percent(bytes: number, size: number): number {
  return Math.round((bytes / size) * 100);
}

/** A failure's own words for a transfer's line, without its kind. */
export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

async function quietly(step: Promise<void> | undefined): Promise<void> {
  try {
    await step;
  } catch {
    // An abort is best effort: the transfer is over either way.
  }
}

/** The transfers of one session; `incoming` is keyed by peer, `outgoing` by transfer id. */
export interface FileTransfers {
  readonly incoming: Map<string, IncomingTransfer>;
  readonly outgoing: Map<string, OutgoingTransfer>;
  /** Something a wait may be watching changed outside the transfers (a channel opened, the room). */
  wake(): void;
  /** Resolves with the offer's transfer id once it is sent. */
  offerFile(peerId: string, file: TransferFile | null | undefined): Promise<string>;
  /** Accepts the peer's pending offer; false when the session holds no such offer. */
  acceptFile(peerId: string, id: string, sink?: FileSink): boolean;
  /** Refuses the transfer of this id; the peer's other offer, if it holds one, stays. */
  rejectFile(peerId: string, id: string): void;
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

  function wake(): void {
    wakeups.wake();
  }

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

  /** A transfer that ended without its file, told once: its first end is the one told. */
  function ended(direction: Direction, peerId: string, id: string, name: string, text: string): void {
    link.emit({ type: 'file.failed', direction, peerId, id, name, text });
  }

  /** A received file's end; an offer not yet answered is withdrawn instead, closing its dialog. */
  function incomingEnded(peerId: string, transfer: IncomingTransfer, text: string): void {
    const { id, name } = transfer;
    if (transfer.accepted) ended('in', peerId, id, name, text);
    else link.emit({ type: 'file.withdrawn', from: peerId, id, name, text });
  }

  async function offerFile(peerId: string, file: TransferFile | null | undefined): Promise<string> {
    if (!file || !isCount(file.size) || file.size < 0) throw new Error(BAD_SIZE);
    if (file.size === 0) throw new Error(EMPTY_FILE);
    const busy = reserved.has(peerId) || Array.from(outgoing.values()).some((t) => t.peerId === peerId);
    if (busy) throw new Error(TRANSFER_PENDING);
    reserved.add(peerId);
    // The mesh tells nobody when a channel opens, so this one wait also looks on a timer.
    const poll = setInterval(wake, CHANNEL_POLL_MS);
    try {
      const room = link.roomId();
      await wakeups.until(
        () => hasOpenChannel(peerId),
        () => (link.roomId() === '' || link.roomId() !== room ? CHANNEL_UNAVAILABLE : null),
        CHANNEL_WAIT_MS, CHANNEL_UNAVAILABLE,
      );
      const id = crypto.randomUUID();
      outgoing.set(id, { peerId, file });
      try {
        send(peerId, { kind: 'file.offer', id, name: cutName(file.name), size: file.size });
      } catch (failure) {
        // An offer that never left would block this peer for good.
        outgoing.delete(id);
        throw failure;
      }
      return id;
    } finally {
      clearInterval(poll);
      reserved.delete(peerId);
    }
  }

  function acceptFile(peerId: string, id: string, sink?: FileSink): boolean {
    const transfer = incoming.get(peerId);
    if (!transfer || transfer.id !== id || transfer.accepted) return false;
    if (sink) transfer.sink = sink;
    transfer.accepted = true;
    send(peerId, { kind: 'file.accept', id, ack: true });
    return true;
  }

  function rejectFile(peerId: string, id: string): void {
    // Only the refused transfer goes: an older offer's refusal, answered after its sender
    // dropped and offered anew, must not take the new offer with it.
    const transfer = incoming.get(peerId);
    if (transfer?.id === id) {
      void quietly(transfer.sink?.abort());
      incoming.delete(peerId);
    }
    send(peerId, { kind: 'file.reject', id });
  }

  /** A sender's wait on one transfer; it breaks when the record goes or the channel closes. */
  function waitSending(id: string, transfer: OutgoingTransfer, open: () => boolean, ready: () => boolean, limitMs: number, text: string): Promise<void> {
    return wakeups.until(ready, () => (outgoing.get(id) !== transfer || !open() ? text : null), limitMs, text);
  }

  async function pumpFile(peerId: string, id: string, transfer: OutgoingTransfer): Promise<void> {
    const { file } = transfer;
    const channel = link.channel(peerId);
    const nudge = (): void => wakeups.wake();
    const open = (): boolean => channel.readyState === 'open';
    // Removing the record is how every other path ends a transfer, so every wait is followed by
    // this look: a transfer gone meanwhile sends nothing more and never reads as sent.
    const cancelled = (): boolean => outgoing.get(id) !== transfer;
    const stillCurrent = (): void => {
      if (cancelled()) throw new Error(CANCELLED);
    };
    channel.bufferedAmountLowThreshold = BUFFER_LOW;
    channel.addEventListener('bufferedamountlow', nudge);
    channel.addEventListener('close', nudge);
    // A page reads a file's 16 KiB slices at a fraction of the channel's rate, so it reads a
    // window's worth at a time; the file is never held whole.
    let block = new ArrayBuffer(0);
    let blockStart = 0;
    try {
      for (let offset = 0; offset < file.size; offset += fileChunkSize) {
        stillCurrent();
        if (transfer.ackSupported) {
          await waitSending(id, transfer, open, () => offset - (transfer.acknowledged ?? 0) < ACK_WINDOW, ACK_WAIT_MS, ACK_LOST);
          stillCurrent();
        }
        if (channel.bufferedAmount > BUFFER_HIGH) {
          if (!open()) throw new Error(PEER_DISCONNECTED);
          // The low-water event fires at the mark itself, so reaching it ends the wait.
          await wakeups.until(
            () => channel.bufferedAmount <= BUFFER_LOW,
            () => (!open() ? CONNECTION_LOST : cancelled() ? CANCELLED : null), DRAIN_WAIT_MS, CONNECTION_LOST,
          );
          stillCurrent();
        }
        if (offset >= blockStart + block.byteLength) {
          blockStart = offset;
          block = await file.slice(offset, offset + READ_BLOCK).arrayBuffer();
          stillCurrent();
        }
        const bytes = block.slice(offset - blockStart, offset - blockStart + fileChunkSize);
        channel.send(bytes);
        link.emit({
          type: 'file.progress', direction: 'out', peerId, id, name: file.name,
          percent: percent(Math.min(offset + bytes.byteLength, file.size), file.size),
        });
      }
      stillCurrent();
      channel.send(JSON.stringify({ kind: 'file.end', id }));
      if (transfer.ackSupported) {
        await waitSending(id, transfer, open, () => transfer.confirmed === true, CONFIRM_WAIT_MS, NOT_CONFIRMED);
      }
      outgoing.delete(id);
      link.emit({ type: 'file.sent', peerId, id, name: file.name });
    } finally {
      channel.removeEventListener('bufferedamountlow', nudge);
      channel.removeEventListener('close', nudge);
    }
  }

  function startPump(peerId: string, id: string, transfer: OutgoingTransfer, ack: unknown): void {
    transfer.pumping = true;
    transfer.ackSupported = ack === true;
    transfer.acknowledged = 0;
    pumpFile(peerId, id, transfer).catch((failure: unknown) => {
      try {
        send(peerId, { kind: 'file.abort', id });
      } catch {
        // The peer's channel is gone; it forgets the transfer when it drops this peer.
      }
      // A transfer that another path removed has told its end already; one whose channel
      // closed under it lost its receiver, whichever wait noticed first.
      if (outgoing.get(id) === transfer) ended('out', peerId, id, transfer.file.name, hasOpenChannel(peerId) ? failureText(failure) : PEER_LOST);
    }).finally(() => {
      outgoing.delete(id);
    });
  }

  /** Ends a failed incoming transfer: its line tells `text`, it is forgotten, its sink aborted, the sender told. */
  async function dropIncoming(peerId: string, transfer: IncomingTransfer, text: string): Promise<void> {
    incomingEnded(peerId, transfer, text);
    incoming.delete(peerId);
    const aborted = quietly(transfer.sink?.abort());
    try {
      send(peerId, { kind: 'file.abort', id: transfer.id });
    } finally {
      await aborted;
    }
  }

  function noteArrival(peerId: string, length: number): void {
    const waiting = (queued.get(peerId) ?? 0) + length;
    queued.set(peerId, waiting);
    const transfer = incoming.get(peerId);
    // What waits for a write counts as what waits in the chain: both are held in memory.
    if (!transfer?.accepted || waiting + transfer.waitingBytes <= CHAIN_LIMIT) return;
    // A sender that ignores acknowledgements would fill memory up to the offered size.
    dropIncoming(peerId, transfer, TOO_BIG).catch(() => undefined);
  }

  function handled(peerId: string, length: number): void {
    queued.set(peerId, Math.max(0, (queued.get(peerId) ?? 0) - length));
  }

  async function receiveChunk(peerId: string, data: ArrayBuffer): Promise<void> {
    handled(peerId, data.byteLength);
    const transfer = incoming.get(peerId);
    if (!transfer?.accepted) return;
    transfer.received += data.byteLength;
    if (transfer.received > transfer.size) {
      await dropIncoming(peerId, transfer, TOO_BIG).catch(() => undefined);
      return;
    }
    if (!transfer.sink) {
      transfer.chunks.push(data);
      acknowledge(peerId, transfer, transfer.received);
      return;
    }
    // One write in flight: the chain goes on taking frames, and what came meanwhile goes
    // together into the next write, so a slow bridge costs fewer calls, not a stalled chain.
    transfer.waiting.push(new Uint8Array(data));
    transfer.waitingBytes += data.byteLength;
    transfer.storing ??= store(peerId, transfer, transfer.sink);
  }

  /** Acknowledges stored bytes; a channel that no longer takes them has lost the sender, as a dropped one has. */
  function acknowledge(peerId: string, transfer: IncomingTransfer, received: number): void {
    try {
      send(peerId, { kind: 'file.ack', id: transfer.id, received });
    } catch {
      incoming.delete(peerId);
      void quietly(transfer.sink?.abort());
      incomingEnded(peerId, transfer, ABORTED);
      return;
    }
    link.emit({ type: 'file.progress', direction: 'in', peerId, id: transfer.id, name: transfer.name, percent: percent(received, transfer.size) });
  }

  /** The waiting chunks of the next write, at most STORE_BATCH bytes of them but at least one. */
  function nextBatch(transfer: IncomingTransfer): Uint8Array {
    let count = 0;
    let length = 0;
    for (const chunk of transfer.waiting) {
      if (count > 0 && length + chunk.length > STORE_BATCH) break;
      length += chunk.length;
      count += 1;
    }
    const chunks = transfer.waiting.splice(0, count);
    transfer.waitingBytes -= length;
    if (count === 1) return chunks[0]!;
    const batch = new Uint8Array(length);
    let at = 0;
    for (const chunk of chunks) {
      batch.set(chunk, at);
      at += chunk.length;
    }
    return batch;
  }

  /**
   * Writes what waits, a batch at a time, until nothing does or the transfer is forgotten (a
   * failed write, a flood, a refusal, the peer gone: its sink is aborted). Only stored bytes are
   * acknowledged; a failed write ends the transfer with its text.
   */
  async function store(peerId: string, transfer: IncomingTransfer, sink: FileSink): Promise<void> {
    try {
      while (incoming.get(peerId) === transfer && transfer.waiting.length > 0) {
        const batch = nextBatch(transfer);
        const stored = transfer.received - transfer.waitingBytes;
        try {
          await sink.write(batch);
        } catch (failure) {
          if (incoming.get(peerId) === transfer) await dropIncoming(peerId, transfer, failureText(failure)).catch(() => undefined);
          return;
        }
        if (incoming.get(peerId) !== transfer) return;
        acknowledge(peerId, transfer, stored);
      }
    } finally {
      transfer.storing = undefined;
    }
  }

  /** Removes a transfer this client sends, which stops its pump, and tells how it ended. */
  function endOutgoing(id: string, transfer: OutgoingTransfer, text: string): void {
    outgoing.delete(id);
    wake();
    ended('out', transfer.peerId, id, transfer.file.name, text);
  }

  async function handleMessage(peerId: string, message: PeerMessageOf<FileKind>): Promise<void> {
    const id = message.id;
    const own = typeof id === 'string' ? outgoing.get(id) : undefined;
    const mine = own?.peerId === peerId ? own : undefined;
    switch (message.kind) {
      case 'file.offer':
        return takeOffer(peerId, message);
      case 'file.accept':
        if (mine && !mine.pumping) startPump(peerId, message.id, mine, message.ack);
        return;
      case 'file.ack':
        if (mine && message.received >= 0 && message.received <= mine.file.size) {
          mine.acknowledged = Math.max(mine.acknowledged ?? 0, message.received);
          wake();
        }
        return;
      case 'file.received':
        if (mine) {
          mine.confirmed = true;
          wake();
        }
        return;
      case 'file.end':
        return finishIncoming(peerId, message.id);
      case 'file.abort': {
        // Only a transfer with the sender ends, and only then is it told; any other abort is dropped.
        const theirs = incoming.get(peerId);
        const received = theirs?.id === id ? theirs : undefined;
        if (!mine && !received) return;
        if (mine) endOutgoing(id as string, mine, ABORTED);
        if (received) {
          incoming.delete(peerId);
          await quietly(received.sink?.abort());
          incomingEnded(peerId, received, ABORTED);
        }
        return;
      }
      case 'file.reject':
        if (mine) endOutgoing(id as string, mine, DECLINED);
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
    incoming.set(peerId, { id, name: stored, size, accepted: false, chunks: [], received: 0, waiting: [], waitingBytes: 0 });
    link.emit({ type: 'file.offer', from: peerId, id, name: stored, size });
  }

  async function finishIncoming(peerId: string, id: unknown): Promise<void> {
    // The last writes end first: they may fail, and their acknowledgements come before the confirmation.
    await incoming.get(peerId)?.storing;
    const transfer = incoming.get(peerId);
    // Chunks carry no id: an end is the sender's end of its accepted transfer, whatever id it
    // names. Without one it matches nothing and is dropped.
    if (!transfer?.accepted) return;
    if (transfer.id !== id || transfer.received !== transfer.size) {
      // The sender is done with a file that is not whole: nothing of it is kept, and it is told.
      await dropIncoming(peerId, transfer, INCOMPLETE).catch(() => undefined);
      return;
    }
    incoming.delete(peerId);
    if (transfer.sink) {
      try {
        await transfer.sink.close();
      } catch (failure) {
        incomingEnded(peerId, transfer, failureText(failure));
        return;
      }
      link.emit({ type: 'file.saved', from: peerId, id: transfer.id, name: transfer.name });
    } else {
      const blob = new Blob(transfer.chunks, { type: 'application/octet-stream' });
      link.emit({ type: 'file.complete', from: peerId, id: transfer.id, name: transfer.name, blob });
    }
    try {
      send(peerId, { kind: 'file.received', id: transfer.id });
    } catch {
      // The file is whole here; the sender's confirmation wait tells its side.
    }
  }

  function dropPeer(peerId: string, left: boolean): void {
    const transfer = incoming.get(peerId);
    incoming.delete(peerId);
    queued.delete(peerId);
    void quietly(transfer?.sink?.abort());
    // A received file stops with the sender's abort; an offer still waiting for its answer goes,
    // and says that its sender went only when the sender did.
    if (transfer) incomingEnded(peerId, transfer, transfer.accepted ? ABORTED : left ? PEER_GONE : PEER_LOST);
    for (const [id, sending] of Array.from(outgoing)) {
      if (sending.peerId === peerId) endOutgoing(id, sending, PEER_LOST);
    }
    wake();
  }

  return {
    incoming, outgoing, wake, offerFile, acceptFile, rejectFile, noteArrival, receiveChunk, handleMessage, dropPeer,
  };
}

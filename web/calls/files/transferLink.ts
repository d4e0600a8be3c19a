// What a transfer talks to: the file it reads, the sink it writes, the peer's channel and the
// session's link to the mesh; and the small helpers both ends of a transfer share.
import type { PeerMessage } from '../../core/channelRoute';
import type { FileEvent } from './filesSlice';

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

/** A failure's own words for a transfer's line, without its kind. */
export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

export function percent(bytes: number, size: number): number {
  return Math.round((bytes / size) * 100);
}

/** Sends one message on the peer's channel; false when it cannot go (the peer forgets the transfer with the channel). */
export function sendIfOpen(link: TransferLink, peerId: string, message: PeerMessage): boolean {
  try {
    link.channel(peerId).send(JSON.stringify(message));
    return true;
  } catch {
    return false;
  }
}

// A file this page sends to one peer, from its offer to its one end: the sending loop paced by
// the receiver's acknowledgements and the channel's buffer, and `end`, the one way it stops.
import {
  ACK_LOST, ACK_WAIT_MS, ACK_WINDOW, BUFFER_HIGH, BUFFER_LOW, CANCELLED, CONFIRM_WAIT_MS, CONNECTION_LOST, DRAIN_WAIT_MS,
  NOT_CONFIRMED, PEER_DISCONNECTED, PEER_LOST, READ_BLOCK, fileChunkSize,
} from './constants';
import { failureText, percent, sendIfOpen, type FileChannel, type TransferFile, type TransferLink } from './transferLink';
import { createWakeups } from './wakeups';

/** How a sent file ended: confirmed (or, without acknowledgements, its end sent), or the text its line tells. */
export type OutgoingEnd =
  | { sent: true }
  /** `abort` tells the receiver, which does not know yet. */
  | { sent: false; text: string; abort: boolean };

export class OutgoingTransfer {
  pumping = false;
  ackSupported = false;
  /** The highest byte count the receiver acknowledged. */
  acknowledged = 0;
  confirmed = false;
  private over = false;
  private readonly wakeups = createWakeups();
  /** What the sending loop holds of the channel, let go at the end. */
  private readonly held: (() => void)[] = [];

  constructor(
    readonly id: string,
    readonly peerId: string,
    readonly file: TransferFile,
    private readonly link: TransferLink,
    /** Takes the transfer out of the session's list. */
    private readonly forget: (transfer: OutgoingTransfer) => void,
  ) {}

  get ended(): boolean {
    return this.over;
  }

  /** The receiver's consent: the sending starts, once. */
  accept(ack: unknown): void {
    if (this.pumping || this.over) return;
    this.pumping = true;
    this.ackSupported = ack === true;
    this.pump().then(
      () => this.end({ sent: true }),
      (failure: unknown) => {
        // A transfer another path ended has told its end; a channel that closed under the loop
        // lost its receiver, whichever wait noticed first.
        if (this.over) return;
        this.end({ sent: false, text: this.channelOpen() ? failureText(failure) : PEER_LOST, abort: true });
      },
    );
  }

  acknowledge(received: number): void {
    if (received < 0 || received > this.file.size) return;
    this.acknowledged = Math.max(this.acknowledged, received);
    this.wakeups.wake();
  }

  confirm(): void {
    this.confirmed = true;
    this.wakeups.wake();
  }

  /**
   * The one end: out of the session's list, the channel's listeners gone, every wait woken to
   * settle (its deadline cleared), the receiver told when asked, and the end told once.
   */
  end(outcome: OutgoingEnd): void {
    if (this.over) return;
    this.over = true;
    this.forget(this);
    for (const release of this.held.splice(0)) release();
    this.wakeups.wake();
    const { id, peerId, file } = this;
    if (outcome.sent) {
      this.link.emit({ type: 'file.sent', peerId, id, name: file.name });
      return;
    }
    if (outcome.abort) sendIfOpen(this.link, peerId, { kind: 'file.abort', id });
    this.link.emit({ type: 'file.failed', direction: 'out', peerId, id, name: file.name, text: outcome.text });
  }

  private channelOpen(): boolean {
    try {
      this.link.channel(this.peerId);
      return true;
    } catch {
      return false;
    }
  }

  /** Listens on the channel until the end. */
  private listen(channel: FileChannel, type: 'bufferedamountlow' | 'close', listener: () => void): void {
    channel.addEventListener(type, listener);
    this.held.push(() => channel.removeEventListener(type, listener));
  }

  /** A wait that breaks when the transfer ends or the channel closes. */
  private waitFor(open: () => boolean, ready: () => boolean, limitMs: number, text: string): Promise<void> {
    return this.wakeups.until(ready, () => (this.over ? CANCELLED : !open() ? text : null), limitMs, text);
  }

  private async pump(): Promise<void> {
    const { file, id } = this;
    const channel = this.link.channel(this.peerId);
    const open = (): boolean => channel.readyState === 'open';
    // Every other path ends a transfer through `end`, so every wait is followed by this look: a
    // transfer ended meanwhile sends nothing more and never reads as sent.
    const stillCurrent = (): void => {
      if (this.over) throw new Error(CANCELLED);
    };
    const nudge = (): void => this.wakeups.wake();
    channel.bufferedAmountLowThreshold = BUFFER_LOW;
    this.listen(channel, 'bufferedamountlow', nudge);
    this.listen(channel, 'close', nudge);
    // A page reads a file's 16 KiB slices at a fraction of the channel's rate, so it reads a
    // window's worth at a time; the file is never held whole.
    let block = new ArrayBuffer(0);
    let blockStart = 0;
    for (let offset = 0; offset < file.size; offset += fileChunkSize) {
      stillCurrent();
      if (this.ackSupported) {
        await this.waitFor(open, () => offset - this.acknowledged < ACK_WINDOW, ACK_WAIT_MS, ACK_LOST);
        stillCurrent();
      }
      if (channel.bufferedAmount > BUFFER_HIGH) {
        if (!open()) throw new Error(PEER_DISCONNECTED);
        // The low-water event fires at the mark itself, so reaching it ends the wait.
        await this.waitFor(open, () => channel.bufferedAmount <= BUFFER_LOW, DRAIN_WAIT_MS, CONNECTION_LOST);
        stillCurrent();
      }
      if (offset >= blockStart + block.byteLength) {
        blockStart = offset;
        block = await file.slice(offset, offset + READ_BLOCK).arrayBuffer();
        stillCurrent();
      }
      const bytes = block.slice(offset - blockStart, offset - blockStart + fileChunkSize);
      channel.send(bytes);
      this.link.emit({
        type: 'file.progress', direction: 'out', peerId: this.peerId, id, name: file.name,
        percent: percent(Math.min(offset + bytes.byteLength, file.size), file.size),
      });
    }
    stillCurrent();
    channel.send(JSON.stringify({ kind: 'file.end', id }));
    if (this.ackSupported) await this.waitFor(open, () => this.confirmed, CONFIRM_WAIT_MS, NOT_CONFIRMED);
  }
}

// A file one peer offers this page, from its offer to its one end: the chunks taken in the
// channel's order, the sink's writes (one in flight, what came meanwhile going together into
// the next), the acknowledgements of stored bytes, and `end`, the one way it stops.
import { ABORTED, INCOMPLETE, STORE_BATCH, TOO_BIG } from './constants';
import { failureText, percent, sendIfOpen, type FileSink, type TransferLink } from './transferLink';

/** How a received file ended. */
export type IncomingEnd =
  /** Stored whole: the sink closed, or the chunks joined into one blob. */
  | { kind: 'stored' }
  /** Without its file: a received one's line, or an offer's dialog, tells `text`; `abort` tells the sender. */
  | { kind: 'failed'; text: string; abort: boolean }
  /** This page's own answer, which its caller sends: nothing is told here. */
  | { kind: 'declined' };

export class IncomingTransfer {
  accepted = false;
  sink: FileSink | undefined;
  received = 0;
  /** The received chunks, kept only without a sink. */
  private chunks: ArrayBuffer[] = [];
  /** Chunks taken from the chain that wait for the next write, and their bytes. */
  private waiting: Uint8Array[] = [];
  waitingBytes = 0;
  /** The sink's writes until nothing waits, with their acknowledgements; it never rejects. */
  private storing: Promise<void> | undefined;
  /** The sink is being closed: it is never called again. */
  private closing = false;
  private over = false;

  constructor(
    readonly peerId: string,
    readonly id: string,
    readonly name: string,
    readonly size: number,
    private readonly link: TransferLink,
    /** Takes the transfer out of the session's list. */
    private readonly forget: (transfer: IncomingTransfer) => void,
  ) {}

  /** The user's consent: from now on chunks are taken, into the sink when there is one. */
  accept(sink: FileSink | undefined): void {
    this.sink = sink;
    this.accepted = true;
    this.link.channel(this.peerId).send(JSON.stringify({ kind: 'file.accept', id: this.id, ack: true }));
  }

  /**
   * One binary frame, in the chain's order. With a sink it resolves once the chunk waits for its
   * write: the write's own failure ends the transfer when it comes.
   */
  async take(data: ArrayBuffer): Promise<void> {
    if (!this.accepted || this.over) return;
    this.received += data.byteLength;
    if (this.received > this.size) {
      await this.end({ kind: 'failed', text: TOO_BIG, abort: true });
      return;
    }
    if (!this.sink) {
      this.chunks.push(data);
      this.acknowledge(this.received);
      return;
    }
    this.waiting.push(new Uint8Array(data));
    this.waitingBytes += data.byteLength;
    this.storing ??= this.store(this.sink);
  }

  /**
   * The sender's end of this peer's accepted transfer, whatever id it names (chunks carry none):
   * once the last writes are done, a whole file is closed or joined, anything else ends as not whole.
   */
  async finish(id: unknown): Promise<void> {
    await this.storing;
    if (this.over) return;
    if (id !== this.id || this.received !== this.size) {
      await this.end({ kind: 'failed', text: INCOMPLETE, abort: true });
      return;
    }
    // Out of the session's list before the close: the bytes are all here, whatever the peer does now.
    this.forget(this);
    if (this.sink) {
      this.closing = true;
      try {
        await this.sink.close();
      } catch (failure) {
        await this.end({ kind: 'failed', text: failureText(failure), abort: true });
        return;
      }
    }
    await this.end({ kind: 'stored' });
  }

  /**
   * The one end: out of the session's list, the waiting chunks let go, the sink aborted unless
   * it closed, the sender told (the file stored, or aborted when asked), and the end told once:
   * a received file's line, or the withdrawal of an offer not yet accepted. Resolves once the
   * sink's abort settled.
   */
  end(outcome: IncomingEnd): Promise<void> {
    if (this.over) return Promise.resolve();
    this.over = true;
    this.forget(this);
    const { peerId, id, name } = this;
    const chunks = this.chunks;
    this.chunks = [];
    this.waiting = [];
    this.waitingBytes = 0;
    if (outcome.kind === 'stored') {
      if (this.sink) {
        this.link.emit({ type: 'file.saved', from: peerId, id, name });
      } else {
        this.link.emit({ type: 'file.complete', from: peerId, id, name, blob: new Blob(chunks, { type: 'application/octet-stream' }) });
      }
      // The file is whole here; without this the sender's confirmation wait tells its side.
      sendIfOpen(this.link, peerId, { kind: 'file.received', id });
      return Promise.resolve();
    }
    // An abort is best effort: the transfer is over either way.
    const released = this.closing ? Promise.resolve() : (this.sink?.abort() ?? Promise.resolve()).catch(() => undefined);
    if (outcome.kind === 'declined') return released;
    if (outcome.abort) sendIfOpen(this.link, peerId, { kind: 'file.abort', id });
    if (this.accepted) this.link.emit({ type: 'file.failed', direction: 'in', peerId, id, name, text: outcome.text });
    else this.link.emit({ type: 'file.withdrawn', from: peerId, id, name, text: outcome.text });
    return released;
  }

  /** Acknowledges stored bytes; a channel that no longer takes them has lost the sender, as a dropped one has. */
  private acknowledge(received: number): void {
    if (!sendIfOpen(this.link, this.peerId, { kind: 'file.ack', id: this.id, received })) {
      void this.end({ kind: 'failed', text: ABORTED, abort: false });
      return;
    }
    this.link.emit({
      type: 'file.progress', direction: 'in', peerId: this.peerId, id: this.id, name: this.name, percent: percent(received, this.size),
    });
  }

  /** The waiting chunks of the next write, at most STORE_BATCH bytes of them but at least one. */
  private nextBatch(): Uint8Array {
    let count = 0;
    let length = 0;
    for (const chunk of this.waiting) {
      if (count > 0 && length + chunk.length > STORE_BATCH) break;
      length += chunk.length;
      count += 1;
    }
    const chunks = this.waiting.splice(0, count);
    this.waitingBytes -= length;
    if (count === 1) return chunks[0]!;
    const batch = new Uint8Array(length);
    let at = 0;
    for (const chunk of chunks) {
      batch.set(chunk, at);
      at += chunk.length;
    }
    return batch;
  }

  /** Writes what waits, a batch at a time, until nothing does or the transfer ended; only stored bytes are acknowledged. */
  private async store(sink: FileSink): Promise<void> {
    try {
      while (!this.over && this.waiting.length > 0) {
        const batch = this.nextBatch();
        const stored = this.received - this.waitingBytes;
        try {
          await sink.write(batch);
        } catch (failure) {
          await this.end({ kind: 'failed', text: failureText(failure), abort: true });
          return;
        }
        if (this.over) return;
        this.acknowledge(stored);
      }
    } finally {
      this.storing = undefined;
    }
  }
}

// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CHANNEL_NOT_OPEN } from '../../core/channelRoute';
import {
  ABORTED, ACK_LOST, BAD_SIZE, CANCELLED, CHANNEL_UNAVAILABLE, CONNECTION_LOST, DECLINED, EMPTY_FILE, INCOMPLETE,
  NOT_CONFIRMED, PEER_GONE, PEER_LOST, TOO_BIG, TRANSFER_PENDING,
} from './constants';
import type { PeerMessageOf } from '../../core/channelRoute';
import { FakeChannel as RtcChannel } from '../../testing/rtc';
import type { FileEvent, FileEventOf } from './filesSlice';
import { fileGuards, type FileKind } from './fileMessages';
import { createFileTransfers, type FileSink, type FileTransfers, type TransferFile } from './transfers';

/** The shared data channel stand-in, open, read as the transfer's frames. */
class FakeChannel extends RtcChannel {
  constructor() {
    super('files');
    this.readyState = 'open';
  }
  messages(): Record<string, unknown>[] { return this.sentMessages() as Record<string, unknown>[]; }
  chunks(): number[] { return this.sentChunks(); }
  kinds(): string[] { return this.messages().map((message) => String(message.kind)); }
}

/** A file whose reads settle in microtasks, so a test sees every step without timers. */
function fakeFile(size: number, name = 'report.pdf', reads: number[][] = []): TransferFile {
  return {
    name, size,
    slice: (start, end) => {
      reads.push([start, end]);
      const bytes = new Uint8Array(Math.max(0, Math.min(end, size) - start)).map((_, i) => (start + i) % 251);
      return { arrayBuffer: async () => bytes.buffer } as unknown as Blob;
    },
  };
}

async function settle(): Promise<void> {
  for (let i = 0; i < 50; i += 1) await Promise.resolve();
}

let events: FileEvent[];
let channels: Map<string, FakeChannel>;
let room: string;
let files: ReturnType<typeof createFileTransfers>;

beforeEach(() => {
  // The waits' deadlines read the clock, so it is faked together with the timers.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
  events = [];
  channels = new Map([['bob', new FakeChannel()]]);
  room = 'v1';
  files = createFileTransfers({
    channel(peerId) {
      const channel = channels.get(peerId);
      if (!channel || channel.readyState !== 'open') throw new Error(CHANNEL_NOT_OPEN);
      return channel;
    },
    roomId: () => room,
    emit: (event) => events.push(event),
  });
});

afterEach(() => {
  vi.useRealTimers();
});

const bob = (): FakeChannel => channels.get('bob')!;
/** How each transfer that ended without its file was told to end, in order. */
const errors = (): string[] => events.flatMap((event) => (event.type === 'file.failed' || event.type === 'file.withdrawn' ? [event.text] : []));

async function offered(size: number, name?: string): Promise<string> {
  await files.offerFile('bob', fakeFile(size, name));
  return String(bob().messages().find((message) => message.kind === 'file.offer')!.id);
}

async function accepted(size: number, ack: unknown = true): Promise<string> {
  const id = await offered(size);
  await files.handleMessage('bob', { kind: 'file.accept', id, ack });
  await settle();
  return id;
}

describe('offering', () => {
  it.each<[string, TransferFile | null, string]>([
    ['no file', null, BAD_SIZE],
    ['NaN', fakeFile(Number.NaN), BAD_SIZE],
    ['-1', fakeFile(-1), BAD_SIZE],
    ['1.5', fakeFile(1.5), BAD_SIZE],
    ['2^53', fakeFile(2 ** 53), BAD_SIZE],
    ['0 bytes', fakeFile(0), EMPTY_FILE],
  ])('%s is refused before anything is sent', async (_case, file, text) => {
    await expect(files.offerFile('bob', file)).rejects.toThrow(text);
    expect(bob().sent).toEqual([]);
    expect(files.outgoing.size).toBe(0);
  });

  it('sends the cut name and size, and a second offer to the peer is refused while the first waits', async () => {
    const id = await offered(5, `${'x'.repeat(179)}😀tail`);
    expect(bob().messages()).toEqual([{ kind: 'file.offer', id, name: 'x'.repeat(179), size: 5 }]);
    expect(id).toMatch(/^[0-9a-f-]{36}$/);
    await expect(files.offerFile('bob', fakeFile(7))).rejects.toThrow(TRANSFER_PENDING);
    expect(bob().sent).toHaveLength(1);
  });

  it('reserves the peer while it waits for the channel, so a second offer fails at once', async () => {
    bob().readyState = 'connecting';
    const first = files.offerFile('bob', fakeFile(5));
    await expect(files.offerFile('bob', fakeFile(7))).rejects.toThrow(TRANSFER_PENDING);
    bob().readyState = 'open';
    vi.advanceTimersByTime(100);
    await first;
    expect(bob().kinds()).toEqual(['file.offer']);
  });

  it.each<[string, (advance: (ms: number) => void) => void, string | null]>([
    ['the room changes', () => { room = 'v2'; files.wake(); }, CHANNEL_UNAVAILABLE],
    ['the room is left', () => { room = ''; files.wake(); }, CHANNEL_UNAVAILABLE],
    ['20 s pass', (advance) => advance(20_000), CHANNEL_UNAVAILABLE],
    ['the channel opens at 5 s', (advance) => { advance(5_000); bob().readyState = 'open'; advance(100); }, null],
  ])('the channel wait ends when %s', async (_case, step, text) => {
    bob().readyState = 'connecting';
    const offer = files.offerFile('bob', fakeFile(5));
    const outcome = offer.then(() => null, (failure: Error) => failure.message);
    vi.advanceTimersByTime(4_999);
    await settle();
    expect(bob().sent).toEqual([]);
    step((ms) => vi.advanceTimersByTime(ms));
    expect(await outcome).toBe(text);
    expect(bob().kinds()).toEqual(text === null ? ['file.offer'] : []);
    bob().readyState = 'open';
    const again = files.offerFile('bob', fakeFile(3)).then(() => null, (failure: Error) => failure.message);
    expect(await again).toBe(text === null ? TRANSFER_PENDING : null);
  });
});

describe('sending', () => {
  it.each<[number, number[], number[]]>([
    [16_384, [16_384], [100]],
    [16_385, [16_384, 1], [100, 100]],
    [40_000, [16_384, 16_384, 7_232], [41, 82, 100]],
  ])('%i bytes go as chunks %j with progress %j, then the end and, once confirmed, sent', async (size, chunks, percents) => {
    const id = await accepted(size);
    expect(bob().chunks()).toEqual(chunks);
    expect(events.filter((event) => event.type === 'file.progress')).toEqual(
      percents.map((percent) => ({ type: 'file.progress', direction: 'out', peerId: 'bob', id, name: 'report.pdf', percent })),
    );
    expect(bob().kinds()).toEqual(['file.offer', 'file.end']);
    expect(events.some((event) => event.type === 'file.sent')).toBe(false);
    await files.handleMessage('bob', { kind: 'file.received', id });
    await settle();
    expect(events.at(-1)).toEqual({ type: 'file.sent', peerId: 'bob', id, name: 'report.pdf' });
    expect(files.outgoing.size).toBe(0);
  });

  it('holds the chunk at 262,144 until an acknowledgement and sends it on that ack with no timer tick', async () => {
    const id = await accepted(300_000);
    expect(bob().chunks()).toHaveLength(16);
    await files.handleMessage('bob', { kind: 'file.ack', id, received: 16_384 });
    await settle();
    expect(bob().chunks()).toHaveLength(17);
    expect(vi.getTimerCount()).toBe(1);
  });

  it('reads the file a window at a time and sends its bytes in order', async () => {
    const reads: number[][] = [];
    await files.offerFile('bob', fakeFile(300_000, 'report.pdf', reads));
    const id = String(bob().messages()[0]!.id);
    await files.handleMessage('bob', { kind: 'file.accept', id, ack: false });
    await settle();
    expect(reads).toEqual([[0, 262_144], [262_144, 524_288]]);
    const bytes = bob().sent.filter((frame) => typeof frame !== 'string').flatMap((frame) => Array.from(new Uint8Array(frame as ArrayBuffer)));
    expect(bytes).toHaveLength(300_000);
    expect(bytes.every((byte, i) => byte === i % 251)).toBe(true);
  });

  it('without acknowledgement support only the send buffer holds it back, and it is sent after the end', async () => {
    await accepted(300_000, 'yes');
    expect(bob().chunks()).toHaveLength(19);
    expect(bob().kinds()).toEqual(['file.offer', 'file.end']);
    expect(events.at(-1)).toMatchObject({ type: 'file.sent', peerId: 'bob', name: 'report.pdf' });
  });

  it('waits above the high mark and resumes on the low-water event', async () => {
    bob().bufferedAmount = 600_000;
    await accepted(20_000, false);
    expect(bob().chunks()).toEqual([]);
    expect(bob().bufferedAmountLowThreshold).toBe(65_536);
    bob().bufferedAmount = 65_536;
    bob().fire('bufferedamountlow');
    await settle();
    expect(bob().chunks()).toEqual([16_384, 3_616]);
  });

  it.each<[string, number, (id: string) => void, number, string]>([
    ['the acknowledgement wait', 300_000, () => undefined, 30_000, ACK_LOST],
    ['the drain wait', 20_000, () => { bob().bufferedAmount = 600_000; }, 15_000, CONNECTION_LOST],
    ['the confirmation wait', 20_000, () => undefined, 30_000, NOT_CONFIRMED],
  ])('%s gives up after its limit', async (_case, size, before, limit, text) => {
    before('');
    const id = await accepted(size);
    vi.advanceTimersByTime(limit - 1);
    await settle();
    expect(errors()).toEqual([]);
    vi.advanceTimersByTime(1);
    await settle();
    expect(errors()).toEqual([text]);
    expect(bob().messages().at(-1)).toEqual({ kind: 'file.abort', id });
    expect(files.outgoing.size).toBe(0);
  });

  // The pump's failures on a closed channel (not open at the start, closed under a full buffer
  // or while it drains) all read as the lost receiver; a transfer another path ended was told by
  // that path alone.
  it.each<[string, (id: string) => Promise<void>, string[], number[]]>([
    ['a channel that is not open when the pump starts', async (id) => {
      bob().readyState = 'closed';
      await files.handleMessage('bob', { kind: 'file.accept', id, ack: true });
    }, [PEER_LOST], []],
    ['a channel that closes under a full buffer before a chunk', async (id) => {
      bob().bufferedAmount = 600_000;
      void files.handleMessage('bob', { kind: 'file.accept', id, ack: true });
      bob().readyState = 'closed';
    }, [PEER_LOST], []],
    ['a channel that closes while the buffer drains', async (id) => {
      bob().bufferedAmount = 600_000;
      await files.handleMessage('bob', { kind: 'file.accept', id, ack: true });
      await settle();
      bob().close();
    }, [PEER_LOST], []],
    ['a transfer ended by another path while the first block is read', async (id) => {
      void files.handleMessage('bob', { kind: 'file.accept', id, ack: true });
      files.outgoing.get(id)!.end({ sent: false, text: CANCELLED, abort: false });
    }, [CANCELLED], []],
  ])('%s fails the pump with no timer tick, and it never reads as sent', async (_case, step, told, chunks) => {
    const id = await offered(20_000);
    await step(id);
    await settle();
    expect(errors()).toEqual(told);
    expect(events.some((event) => event.type === 'file.sent')).toBe(false);
    expect(bob().chunks()).toEqual(chunks);
    expect(files.outgoing.size).toBe(0);
  });

  it.each<[string, 'block' | 'drain', 'file.abort' | 'file.reject', string]>([
    ['a receiver\'s abort while the last block is read', 'block', 'file.abort', ABORTED],
    ['a receiver\'s refusal while the last block is read', 'block', 'file.reject', DECLINED],
    ['a receiver\'s abort while the buffer drains', 'drain', 'file.abort', ABORTED],
  ])('%s stops the pump: no chunk, no end, no abort back, never sent', async (_case, wait, kind, text) => {
    const size = 262_244;
    let release: () => void = () => undefined;
    const read = new Promise<void>((resolve) => { release = resolve; });
    const file = fakeFile(size, 'big.bin');
    const held: TransferFile = {
      ...file,
      slice: (start, end) => {
        const blob = file.slice(start, end);
        return (start === 0 ? blob : { arrayBuffer: async () => { await read; return blob.arrayBuffer(); } }) as Blob;
      },
    };
    await files.offerFile('bob', held);
    const id = String(bob().messages()[0]!.id);
    await files.handleMessage('bob', { kind: 'file.accept', id, ack: true });
    await settle();
    expect(bob().chunks()).toHaveLength(16);
    if (wait === 'drain') bob().bufferedAmount = 600_000;
    await files.handleMessage('bob', { kind: 'file.ack', id, received: 16_384 });
    await settle();
    const before = bob().sent.length;
    await files.handleMessage('bob', { kind, id });
    bob().bufferedAmount = 0;
    bob().fire('bufferedamountlow');
    release();
    await settle();
    expect(errors()).toEqual([text]);
    expect(events.some((event) => event.type === 'file.sent')).toBe(false);
    expect(bob().sent.slice(before)).toEqual([]);
    expect(files.outgoing.size).toBe(0);
  });

  it.each<[string, unknown]>([['above the size', 20_001], ['negative', -1], ['fractional', 1.5], ['a text', '16384']])(
    'an acknowledgement %s is ignored; a smaller one never lowers the count', async (_case, received) => {
      const id = await accepted(20_000);
      await files.handleMessage('bob', { kind: 'file.ack', id, received: 16_384 });
      // Through its guard, as the channel hands it on.
      const ack = { kind: 'file.ack', id, received };
      if (fileGuards['file.ack'](ack)) await files.handleMessage('bob', ack);
      await files.handleMessage('bob', { kind: 'file.ack', id, received: 100 });
      expect(files.outgoing.get(id)?.acknowledged).toBe(16_384);
    },
  );

  it('a repeated accept for a transfer being sent changes nothing', async () => {
    const id = await accepted(20_000);
    await files.handleMessage('bob', { kind: 'file.accept', id, ack: true });
    await settle();
    expect(bob().chunks()).toEqual([16_384, 3_616]);
  });

  it('a peer dropped mid-file shows the lost link once; the pump\'s own failure adds nothing, and no abort is sent', async () => {
    await accepted(300_000);
    bob().close();
    channels.delete('bob');
    files.dropPeer('bob', true);
    await settle();
    expect(errors()).toEqual([PEER_LOST]);
    expect(files.outgoing.size).toBe(0);
  });
});

function sink(write: FileSink['write'] = async () => undefined): FileSink & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    write: async (bytes) => { calls.push(`write ${bytes.length}`); return write(bytes); },
    close: async () => { calls.push('close'); },
    abort: async () => { calls.push('abort'); },
  };
}

async function offer(fields: Record<string, unknown>): Promise<void> {
  await files.handleMessage('bob', { kind: 'file.offer', ...fields });
}

describe('receiving', () => {
  it.each<[string, Record<string, unknown>]>([
    ['size 0', { id: 'i', name: 'a', size: 0 }],
    ['size -1', { id: 'i', name: 'a', size: -1 }],
    ['size 1.5', { id: 'i', name: 'a', size: 1.5 }],
    ['size as text', { id: 'i', name: 'a', size: '5' }],
    ['size 2^53', { id: 'i', name: 'a', size: 2 ** 53 }],
    ['a name that is not text', { id: 'i', name: 7, size: 5 }],
    ['an id that is not text', { id: 7, name: 'a', size: 5 }],
  ])('an offer with %s is rejected with its id and shows nothing', async (_case, fields) => {
    await offer(fields);
    expect(bob().messages()).toEqual([{ kind: 'file.reject', id: fields.id }]);
    expect(events).toEqual([]);
    expect(files.incoming.size).toBe(0);
  });

  it('a second offer while one is held is rejected', async () => {
    await offer({ id: 'i1', name: 'a', size: 5 });
    await offer({ id: 'i2', name: 'b', size: 5 });
    expect(bob().messages()).toEqual([{ kind: 'file.reject', id: 'i2' }]);
    expect(events).toEqual([{ type: 'file.offer', from: 'bob', id: 'i1', name: 'a', size: 5 }]);
  });

  it.each<[string, string, string[]]>([
    ['the held offer forgets it and aborts its sink', 'i1', ['abort']],
    ['an older one (the sender re-offered after a drop) leaves the held offer as it is', 'i0', []],
  ])('a refusal of %s', async (_case, refused, sinkCalls) => {
    await offer({ id: 'i1', name: 'a', size: 5 });
    const target = sink();
    files.acceptFile('bob', 'i1', target);
    files.rejectFile('bob', refused);
    await settle();
    expect(bob().messages().at(-1)).toEqual({ kind: 'file.reject', id: refused });
    expect(files.incoming.get('bob')?.id).toBe(refused === 'i1' ? undefined : 'i1');
    expect(target.calls).toEqual(sinkCalls);
  });

  it.each<[string, string, string]>([
    ['separators and a tab', 'a/b\\c\td.txt', 'a_b_c_d.txt'],
    ['200 code units', 'n'.repeat(200), 'n'.repeat(180)],
    ['an emoji across the cut, its extension kept', `${'e'.repeat(175)}😀.txt`, `${'e'.repeat(175)}.txt`],
    ['an emoji across the cut of a name without an extension', `${'e'.repeat(179)}😀tail`, 'e'.repeat(179)],
  ])('a name with %s is stored safely', async (_case, name, stored) => {
    await offer({ id: 'i', name, size: 5 });
    expect(events).toEqual([{ type: 'file.offer', from: 'bob', id: 'i', name: stored, size: 5 }]);
  });

  it('drops frames before acceptance, then stores, acknowledges and saves through the sink', async () => {
    await offer({ id: 'i', name: 'a.bin', size: 20 });
    await files.receiveChunk('bob', new ArrayBuffer(10));
    expect(bob().sent).toEqual([]);
    const target = sink();
    expect(files.acceptFile('bob', 'other', target)).toBe(false);
    expect(files.acceptFile('bob', 'i', target)).toBe(true);
    await files.receiveChunk('bob', new ArrayBuffer(10));
    await files.receiveChunk('bob', new ArrayBuffer(10));
    await files.handleMessage('bob', { kind: 'file.end', id: 'i' });
    expect(target.calls).toEqual(['write 10', 'write 10', 'close']);
    expect(bob().messages()).toEqual([
      { kind: 'file.accept', id: 'i', ack: true }, { kind: 'file.ack', id: 'i', received: 10 },
      { kind: 'file.ack', id: 'i', received: 20 }, { kind: 'file.received', id: 'i' },
    ]);
    expect(events.slice(1)).toEqual([
      { type: 'file.progress', direction: 'in', peerId: 'bob', id: 'i', name: 'a.bin', percent: 50 },
      { type: 'file.progress', direction: 'in', peerId: 'bob', id: 'i', name: 'a.bin', percent: 100 },
      { type: 'file.saved', from: 'bob', id: 'i', name: 'a.bin' },
    ]);
    expect(files.incoming.size).toBe(0);
  });

  it('without a sink joins the chunks into one blob', async () => {
    await offer({ id: 'i', name: 'a.bin', size: 3 });
    files.acceptFile('bob', 'i');
    await files.receiveChunk('bob', new Uint8Array([1, 2]).buffer);
    await files.receiveChunk('bob', new Uint8Array([3]).buffer);
    await files.handleMessage('bob', { kind: 'file.end', id: 'i' });
    const complete = events.at(-1) as FileEventOf<'file.complete'>;
    expect(complete.type).toBe('file.complete');
    expect(complete.blob.type).toBe('application/octet-stream');
    expect(Array.from(new Uint8Array(await complete.blob.arrayBuffer()))).toEqual([1, 2, 3]);
    expect(bob().kinds().at(-1)).toBe('file.received');
  });

  it.each<[string, (target: FileSink & { calls: string[] }) => Promise<void>, string]>([
    ['a byte past the size', async () => {
      await files.receiveChunk('bob', new ArrayBuffer(20));
      await files.receiveChunk('bob', new ArrayBuffer(1));
    }, TOO_BIG],
    ['a failing write', async (target) => {
      target.write = async () => { throw new Error('Не удалось записать файл'); };
      await files.receiveChunk('bob', new ArrayBuffer(4));
    }, 'Не удалось записать файл'],
  ])('%s aborts the sink, forgets the transfer and tells the sender', async (_case, step, text) => {
    await offer({ id: 'i', name: 'a', size: 20 });
    const target = sink();
    files.acceptFile('bob', 'i', target);
    // A write's failure may come after its frame.
    await step(target);
    await settle();
    expect(events.at(-1)).toEqual({ type: 'file.failed', direction: 'in', peerId: 'bob', id: 'i', name: 'a', text });
    expect(target.calls.at(-1)).toBe('abort');
    expect(bob().messages().at(-1)).toEqual({ kind: 'file.abort', id: 'i' });
    expect(files.incoming.size).toBe(0);
  });

  it('a flood past the window aborts as for too many bytes while a write still waits', async () => {
    await offer({ id: 'i', name: 'a', size: 10_000_000 });
    const target = sink(() => new Promise(() => undefined));
    files.acceptFile('bob', 'i', target);
    void files.receiveChunk('bob', new ArrayBuffer(16_384));
    for (let i = 0; i < 17; i += 1) files.noteArrival('bob', 16_384);
    expect(errors()).toEqual([]);
    files.noteArrival('bob', 16_384);
    expect(errors()).toEqual([TOO_BIG]);
    expect(target.calls).toEqual(['write 16384', 'abort']);
    expect(bob().messages().at(-1)).toEqual({ kind: 'file.abort', id: 'i' });
    expect(files.incoming.size).toBe(0);
  });

  it('a flood past the window aborts while the chain hands chunks over during a write that hangs', async () => {
    await offer({ id: 'i', name: 'a', size: 10_000_000 });
    const target = sink(() => new Promise(() => undefined));
    files.acceptFile('bob', 'i', target);
    for (let i = 0; i < 18; i += 1) {
      files.noteArrival('bob', 16_384);
      void files.receiveChunk('bob', new ArrayBuffer(16_384));
    }
    expect(errors()).toEqual([]);
    files.noteArrival('bob', 16_384);
    expect(errors()).toEqual([TOO_BIG]);
    expect(target.calls).toEqual(['write 16384', 'abort']);
    expect(bob().messages().at(-1)).toEqual({ kind: 'file.abort', id: 'i' });
    expect(files.incoming.size).toBe(0);
  });

  it.each<[string, number, string]>([
    ['an early end', 19, 'i'],
    ['an end of another transfer', 20, 'other'],
  ])('%s aborts the sink, forgets the transfer and tells the sender', async (_case, bytes, endId) => {
    await offer({ id: 'i', name: 'a', size: 20 });
    const target = sink();
    files.acceptFile('bob', 'i', target);
    await files.receiveChunk('bob', new ArrayBuffer(bytes));
    await files.handleMessage('bob', { kind: 'file.end', id: endId });
    expect(errors()).toEqual([INCOMPLETE]);
    expect(target.calls).toEqual([`write ${bytes}`, 'abort']);
    expect(bob().messages().at(-1)).toEqual({ kind: 'file.abort', id: 'i' });
    expect(files.incoming.size).toBe(0);
  });

  it('an end before the offer is accepted matches no transfer: it changes and shows nothing', async () => {
    await offer({ id: 'i', name: 'a', size: 20 });
    await files.handleMessage('bob', { kind: 'file.end', id: 'i' });
    expect(errors()).toEqual([]);
    expect(bob().sent).toEqual([]);
    expect(files.incoming.get('bob')?.accepted).toBe(false);
  });

  it('an abort from the sender aborts the sink; a peer dropped mid-file aborts it with no message; each ends its line', async () => {
    await offer({ id: 'i', name: 'a', size: 20 });
    const first = sink();
    files.acceptFile('bob', 'i', first);
    await files.handleMessage('bob', { kind: 'file.abort', id: 'i' });
    expect(first.calls).toEqual(['abort']);
    expect(errors()).toEqual([ABORTED]);
    await offer({ id: 'j', name: 'b', size: 20 });
    const second = sink();
    files.acceptFile('bob', 'j', second);
    await files.receiveChunk('bob', new ArrayBuffer(5));
    const sent = bob().sent.length;
    files.dropPeer('bob', true);
    expect(second.calls).toEqual(['write 5', 'abort']);
    expect(bob().sent).toHaveLength(sent);
    expect(errors()).toEqual([ABORTED, ABORTED]);
    expect(events.at(-1)).toEqual({ type: 'file.failed', direction: 'in', peerId: 'bob', id: 'j', name: 'b', text: ABORTED });
    expect(files.incoming.size).toBe(0);
  });

  /** A sink whose writes wait until the test settles them, one by one in order. */
  function heldSink(): FileSink & { calls: string[]; most: number; next(failure?: Error): void } {
    const waiting: ((failure?: Error) => void)[] = [];
    let writing = 0;
    const target = {
      calls: [] as string[],
      most: 0,
      write: (bytes: Uint8Array) => new Promise<void>((resolve, reject) => {
        target.calls.push(`write ${bytes.length}`);
        writing += 1;
        target.most = Math.max(target.most, writing);
        waiting.push((failure) => {
          writing -= 1;
          if (failure) reject(failure); else resolve();
        });
      }),
      close: async () => { target.calls.push('close'); },
      abort: async () => { target.calls.push('abort'); },
      next: (failure?: Error) => {
        const settleWrite = waiting.shift();
        if (!settleWrite) throw new Error('no write in flight');
        settleWrite(failure);
      },
    };
    return target;
  }

  type Frame = 'chunk' | 'end';
  type Step = 'stored' | 'failed' | 'closed' | 'dropped';
  interface Outcome { sink: string[]; acks: number[]; errors: string[]; lastSent: string; lastEvent: string }
  const writeFailed = 'Не удалось записать файл';
  it.each<[string, Frame[], Step[], Outcome]>([
    ['every write stored, the end after the last', ['chunk', 'chunk', 'chunk', 'end'], ['stored', 'stored'],
      { sink: ['write 10', 'write 20', 'close'], acks: [10, 30], errors: [], lastSent: 'file.received', lastEvent: 'file.saved' }],
    ['the first write failing while the next chunks and the end wait', ['chunk', 'chunk', 'chunk', 'end'], ['failed'],
      { sink: ['write 10', 'abort'], acks: [], errors: [writeFailed], lastSent: 'file.abort', lastEvent: 'file.failed' }],
    ['the last write failing while the end waits', ['chunk', 'chunk', 'chunk', 'end'], ['stored', 'failed'],
      { sink: ['write 10', 'write 20', 'abort'], acks: [10], errors: [writeFailed], lastSent: 'file.abort', lastEvent: 'file.failed' }],
    ['a write failing with nothing behind it (the sender stalled)', ['chunk', 'chunk'], ['stored', 'failed'],
      { sink: ['write 10', 'write 10', 'abort'], acks: [10], errors: [writeFailed], lastSent: 'file.abort', lastEvent: 'file.failed' }],
    // The acknowledgement that cannot go ends the transfer: the chunk behind it is not written.
    ['the channel closing while a write is in flight and a chunk waits (the sender left), then the peer dropped', ['chunk', 'chunk'],
      ['closed', 'stored', 'dropped'],
      { sink: ['write 10', 'abort'], acks: [], errors: [ABORTED], lastSent: 'file.accept', lastEvent: 'file.failed' }],
    ['the peer dropped while a write is in flight', ['chunk', 'chunk', 'chunk'], ['dropped', 'stored'],
      { sink: ['write 10', 'abort'], acks: [], errors: [ABORTED], lastSent: 'file.accept', lastEvent: 'file.failed' }],
  ])('storing overlaps receiving: %s', async (_case, frames, steps, outcome) => {
    await offer({ id: 'i', name: 'a', size: 30 });
    const target = heldSink();
    files.acceptFile('bob', 'i', target);
    const acked = (): unknown[] => bob().messages().filter((m) => m.kind === 'file.ack').map((m) => m.received);
    // The frames arrive at once and the chain handles them in order; none of them fails the chain.
    let chain: Promise<void> = Promise.resolve();
    let handled = 0;
    for (const frame of frames) {
      if (frame === 'chunk') files.noteArrival('bob', 10);
      chain = chain
        .then(() => (frame === 'chunk' ? files.receiveChunk('bob', new ArrayBuffer(10)) : files.handleMessage('bob', { kind: 'file.end', id: 'i' })))
        .then(() => { handled += 1; });
    }
    await settle();
    // The first chunk's write is in flight and the chain took every chunk behind it (an end waits
    // for the writes); nothing is acknowledged yet.
    expect([handled, target.calls, acked()]).toEqual([frames.filter((frame) => frame === 'chunk').length, ['write 10'], []]);
    for (const step of steps) {
      if (step === 'closed') bob().readyState = 'closed';
      else if (step === 'dropped') files.dropPeer('bob', true);
      else target.next(step === 'failed' ? new Error(writeFailed) : undefined);
      await settle();
      expect(target.most).toBe(1);
    }
    await chain;
    expect({
      sink: target.calls, acks: acked(), errors: errors(), lastSent: bob().kinds().at(-1), lastEvent: events.at(-1)?.type,
    }).toEqual(outcome);
    expect(files.incoming.size).toBe(0);
  });

  it('chunks taken during a write go together into the next, at most 65,536 bytes a write, each acknowledged once stored', async () => {
    const size = 7 * 16_384;
    await offer({ id: 'i', name: 'a', size });
    const target = heldSink();
    const written: number[] = [];
    const write = target.write;
    target.write = (bytes) => {
      written.push(...bytes.filter((_, at) => at % 16_384 === 0));
      return write(bytes);
    };
    files.acceptFile('bob', 'i', target);
    const acked = (): unknown[] => bob().messages().filter((m) => m.kind === 'file.ack').map((m) => m.received);
    let chain: Promise<void> = Promise.resolve();
    for (let n = 0; n < 7; n += 1) {
      files.noteArrival('bob', 16_384);
      chain = chain.then(() => files.receiveChunk('bob', new Uint8Array(16_384).fill(n + 1).buffer));
    }
    void chain.then(() => files.handleMessage('bob', { kind: 'file.end', id: 'i' }));
    const steps: [string[], unknown[]][] = [];
    await settle();
    steps.push([[...target.calls], acked()]);
    for (let n = 0; n < 3; n += 1) {
      target.next();
      await settle();
      steps.push([[...target.calls], acked()]);
    }
    expect(steps).toEqual([
      [['write 16384'], []],
      [['write 16384', 'write 65536'], [16_384]],
      [['write 16384', 'write 65536', 'write 32768'], [16_384, 81_920]],
      [['write 16384', 'write 65536', 'write 32768', 'close'], [16_384, 81_920, size]],
    ]);
    expect(written).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(target.most).toBe(1);
    expect(bob().kinds().at(-1)).toBe('file.received');
    expect(errors()).toEqual([]);
  });

  it('a peer dropped with an offer not yet accepted withdraws it: its sender is gone', async () => {
    await offer({ id: 'i', name: 'a', size: 20 });
    files.dropPeer('bob', true);
    expect(events.slice(1)).toEqual([{ type: 'file.withdrawn', from: 'bob', id: 'i', name: 'a', text: PEER_GONE }]);
  });
});

describe('messages that match nothing', () => {
  type Ending = PeerMessageOf<'file.abort' | 'file.reject' | 'file.end'>;

  /** This client offers to Bob and receives an accepted file from Bob; Eve is a third member. */
  async function live(): Promise<{ out: string; target: FileSink & { calls: string[] }; toBob: number }> {
    channels.set('eve', new FakeChannel());
    const out = await offered(5);
    await offer({ id: 'in', name: 'b', size: 20 });
    const target = sink();
    files.acceptFile('bob', 'in', target);
    events.length = 0;
    return { out, target, toBob: bob().sent.length };
  }

  it.each<[string, string, (out: string) => Ending]>([
    ['a third member\'s abort naming the transfer to Bob', 'eve', (out) => ({ kind: 'file.abort', id: out })],
    ['a third member\'s refusal naming it', 'eve', (out) => ({ kind: 'file.reject', id: out })],
    ['a third member\'s abort naming the transfer from Bob', 'eve', () => ({ kind: 'file.abort', id: 'in' })],
    ['a third member\'s end naming it', 'eve', () => ({ kind: 'file.end', id: 'in' })],
    ['Bob\'s abort of another id', 'bob', () => ({ kind: 'file.abort', id: 'other' })],
    ['Bob\'s abort without an id', 'bob', () => ({ kind: 'file.abort' })],
    ['Bob\'s refusal of another id', 'bob', () => ({ kind: 'file.reject', id: 'other' })],
    ['Bob\'s refusal naming the transfer he sends', 'bob', () => ({ kind: 'file.reject', id: 'in' })],
  ])('%s changes nothing and shows nothing', async (_case, from, message) => {
    const { out, target, toBob } = await live();
    await files.handleMessage(from, message(out));
    await settle();
    expect(events).toEqual([]);
    expect(files.outgoing.get(out)?.peerId).toBe('bob');
    expect(files.incoming.get('bob')?.id).toBe('in');
    expect(target.calls).toEqual([]);
    expect(bob().sent).toHaveLength(toBob);
    expect(channels.get('eve')!.sent).toEqual([]);
  });

  it('20,000 of them in turn from a peer with no accepted transfer, its offer waiting, show nothing', async () => {
    channels.set('eve', new FakeChannel());
    await files.handleMessage('eve', { kind: 'file.offer', id: 'e1', name: 'e', size: 5 });
    events.length = 0;
    const kinds = ['file.abort', 'file.reject', 'file.end'] as const;
    for (let i = 0; i < 20_000; i += 1) await files.handleMessage('eve', { kind: kinds[i % 3]!, id: i % 2 === 0 ? `n${i}` : 'e1' });
    // The first abort naming the waiting offer withdraws it; nothing else matches.
    expect(events).toEqual([{ type: 'file.withdrawn', from: 'eve', id: 'e1', name: 'e', text: ABORTED }]);
  });

  it('the matching ones still act and show: Bob\'s abort of each transfer, his refusal of the one to him', async () => {
    const { out, target } = await live();
    await files.handleMessage('bob', { kind: 'file.abort', id: 'in' });
    expect(target.calls).toEqual(['abort']);
    await files.handleMessage('bob', { kind: 'file.reject', id: out });
    expect(errors()).toEqual([ABORTED, DECLINED]);
    expect(files.outgoing.size + files.incoming.size).toBe(0);
  });
});

describe('how an ended transfer ends', () => {
  const ended = (): unknown[] => events.filter((event) => event.type === 'file.failed');

  it.each<[string, (id: string) => Promise<void> | void, string]>([
    ['the receiver\'s refusal of the offer', (id) => files.handleMessage('bob', { kind: 'file.reject', id }), DECLINED],
    ['the receiver\'s abort while sending', async (id) => {
      await files.handleMessage('bob', { kind: 'file.accept', id, ack: true });
      await settle();
      await files.handleMessage('bob', { kind: 'file.abort', id });
    }, ABORTED],
    ['the receiver dropped while sending', async (id) => {
      await files.handleMessage('bob', { kind: 'file.accept', id, ack: true });
      await settle();
      bob().close();
      files.dropPeer('bob', true);
    }, PEER_LOST],
    ['the receiver\'s channel closing while the pump waits', async (id) => {
      await files.handleMessage('bob', { kind: 'file.accept', id, ack: true });
      await settle();
      bob().close();
    }, PEER_LOST],
    ['the acknowledgement wait given up', async (id) => {
      await files.handleMessage('bob', { kind: 'file.accept', id, ack: true });
      await settle();
      vi.advanceTimersByTime(30_000);
    }, ACK_LOST],
  ])('a sender after %s: one end, its text, and no later failure of the pump changes it', async (_case, step, text) => {
    await files.offerFile('bob', fakeFile(300_000, 'big.bin'));
    const id = String(bob().messages()[0]!.id);
    await step(id);
    await settle();
    vi.advanceTimersByTime(60_000);
    await settle();
    expect(ended()).toEqual([{ type: 'file.failed', direction: 'out', peerId: 'bob', id, name: 'big.bin', text }]);
  });

  it.each<[string, (target: FileSink & { calls: string[] }) => Promise<void> | void, string]>([
    ['a failing write (a full disk)', async (target) => {
      target.write = async () => { throw new Error('Не удалось записать файл'); };
      await files.receiveChunk('bob', new ArrayBuffer(10));
    }, 'Не удалось записать файл'],
    ['a byte past the size', () => files.receiveChunk('bob', new ArrayBuffer(21)), TOO_BIG],
    ['a whole file that cannot be closed', async (target) => {
      target.close = async () => { throw new Error('Не удалось записать файл'); };
      await files.receiveChunk('bob', new ArrayBuffer(20));
      await files.handleMessage('bob', { kind: 'file.end', id: 'i' });
    }, 'Не удалось записать файл'],
    ['an early end', async () => {
      await files.receiveChunk('bob', new ArrayBuffer(10));
      await files.handleMessage('bob', { kind: 'file.end', id: 'i' });
    }, INCOMPLETE],
    ['the sender\'s abort', () => files.handleMessage('bob', { kind: 'file.abort', id: 'i' }), ABORTED],
    ['the sender dropped', () => files.dropPeer('bob', true), ABORTED],
  ])('a receiver after %s: one end with its text', async (_case, step, text) => {
    await offer({ id: 'i', name: 'a.bin', size: 20 });
    const target = sink();
    files.acceptFile('bob', 'i', target);
    await step(target);
    await settle();
    expect(ended()).toEqual([{ type: 'file.failed', direction: 'in', peerId: 'bob', id: 'i', name: 'a.bin', text }]);
  });

  it.each<[string, () => Promise<void> | void, string]>([
    ['its sender aborts it', () => files.handleMessage('bob', { kind: 'file.abort', id: 'i' }), ABORTED],
    ['its sender left', () => files.dropPeer('bob', true), PEER_GONE],
    // This page's own leave, room change or lost link: the sender is not to blame.
    ['this page let its peers go', () => files.dropPeer('bob', false), PEER_LOST],
  ])('an offer not yet accepted is withdrawn once when %s, with no line of its own', async (_case, step, text) => {
    await offer({ id: 'i', name: 'a.bin', size: 20 });
    await step();
    files.dropPeer('bob', true);
    expect(ended()).toEqual([]);
    expect(events.filter((event) => event.type === 'file.withdrawn')).toEqual([{ type: 'file.withdrawn', from: 'bob', id: 'i', name: 'a.bin', text }]);
  });
});

describe('two sessions\' transfers back to back', () => {
  /** Ann's and Bob's transfers over one pair of channels, each side's frames handled in order as the mesh's chain does. */
  function pair(): { ann: FileTransfers; bob: FileTransfers; annEvents: FileEvent[]; bobEvents: FileEvent[] } {
    const annEvents: FileEvent[] = [];
    const bobEvents: FileEvent[] = [];
    const sides: Record<string, FileTransfers> = {};
    const chains: Record<string, Promise<void>> = { ann: Promise.resolve(), bob: Promise.resolve() };
    const wire = (from: string, to: string): FakeChannel => {
      const channel = new FakeChannel();
      channel.send = (data) => {
        const target = sides[to]!;
        if (typeof data !== 'string') target.noteArrival(from, data.byteLength);
        chains[to] = chains[to]!
          .then(() => (typeof data === 'string'
            ? target.handleMessage(from, JSON.parse(data) as PeerMessageOf<FileKind>)
            : target.receiveChunk(from, data)));
      };
      return channel;
    };
    const toBob = wire('ann', 'bob');
    const toAnn = wire('bob', 'ann');
    const side = (channel: FakeChannel, log: FileEvent[]): FileTransfers => createFileTransfers({
      channel: () => channel, roomId: () => 'v1', emit: (event) => log.push(event),
    });
    sides.ann = side(toBob, annEvents);
    sides.bob = side(toAnn, bobEvents);
    return { ann: sides.ann, bob: sides.bob, annEvents, bobEvents };
  }

  /** What each side's status line reads after its events: the last progress or end. */
  const lastLine = (log: FileEvent[]): unknown => log.filter((event) => event.type === 'file.progress' || event.type === 'file.failed').at(-1);

  it('the receiver\'s disk filling at half the file ends the transfer on both sides, each telling how', async () => {
    const { ann, bob: receiver, annEvents, bobEvents } = pair();
    await ann.offerFile('bob', fakeFile(4 * 16_384, 'шестьдесят.bin'));
    await settle();
    const offerEvent = bobEvents.find((event) => event.type === 'file.offer') as FileEventOf<'file.offer'>;
    let stored = 0;
    const full = sink(async (bytes) => {
      stored += bytes.length;
      if (stored > 2 * 16_384) throw new Error('Не удалось записать файл');
    });
    receiver.acceptFile('ann', offerEvent.id, full);
    for (let i = 0; i < 5; i += 1) await settle();
    expect([lastLine(annEvents), lastLine(bobEvents)]).toEqual([
      { type: 'file.failed', direction: 'out', peerId: 'bob', id: offerEvent.id, name: 'шестьдесят.bin', text: ABORTED },
      { type: 'file.failed', direction: 'in', peerId: 'ann', id: offerEvent.id, name: 'шестьдесят.bin', text: 'Не удалось записать файл' },
    ]);
    expect(annEvents.some((event) => event.type === 'file.sent')).toBe(false);
  });
});

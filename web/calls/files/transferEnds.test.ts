// @vitest-environment node
// Every way a transfer ends, on both sides: each ends once, tells its end once (whatever else
// tries to end it after), and lets go of everything it held: its place in the session, the
// sink, the channel's listeners, the waits' timers.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CHANNEL_NOT_OPEN } from '../../core/channelRoute';
import { FakeChannel } from '../../testing/rtc';
import {
  ABORTED, ACK_LOST, CONNECTION_LOST, DECLINED, INCOMPLETE, NOT_CONFIRMED, PEER_GONE, PEER_LOST, RECEIVER_FAILED, TOO_BIG, UNANSWERED,
} from './constants';
import type { FileEvent } from './filesSlice';
import { FAILED, REPLACED } from './fileMessages';
import { createFileTransfers, type FileSink, type FileTransfers, type TransferFile } from './transfers';

const WRITE_FAILED = 'Не удалось записать файл';

/** An open channel that counts the listeners put on it. */
class CountingChannel extends FakeChannel {
  listeners = 0;
  constructor() {
    super('files');
    this.readyState = 'open';
  }
  override addEventListener(type: string, listener: EventListenerOrEventListenerObject | null): void {
    this.listeners += 1;
    super.addEventListener(type, listener);
  }
  override removeEventListener(type: string, listener: EventListenerOrEventListenerObject | null): void {
    this.listeners -= 1;
    super.removeEventListener(type, listener);
  }
  kinds(): string[] { return (this.sentMessages() as { kind: string }[]).map((message) => message.kind); }
}

const ENDS = new Set<FileEvent['type']>(['file.sent', 'file.saved', 'file.complete', 'file.failed', 'file.withdrawn']);

let events: FileEvent[];
let channel: CountingChannel;
let files: FileTransfers;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance'] });
  events = [];
  channel = new CountingChannel();
  files = createFileTransfers({
    channel: () => {
      if (channel.readyState !== 'open') throw new Error(CHANNEL_NOT_OPEN);
      return channel;
    },
    roomId: () => 'v1',
    emit: (event) => events.push(event),
  });
});

afterEach(() => {
  vi.useRealTimers();
});

async function settle(): Promise<void> {
  for (let i = 0; i < 50; i += 1) await Promise.resolve();
}

function file(size: number, read: (start: number) => Promise<ArrayBuffer> = async (start) => new ArrayBuffer(Math.min(262_144, size - start))): TransferFile {
  return { name: 'f.bin', size, slice: (start) => ({ arrayBuffer: () => read(start) }) as Blob };
}

/** A sink that logs its calls. */
function sink(): FileSink & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    write: async (bytes) => { calls.push(`write ${bytes.length}`); },
    close: async () => { calls.push('close'); },
    abort: async () => { calls.push('abort'); },
  };
}

/** Every other way to end a transfer with Bob, tried after its end. */
async function tryEveryOtherEnd(id: string): Promise<void> {
  for (const kind of ['file.abort', 'file.reject', 'file.end'] as const) await files.handleMessage('bob', { kind, id });
  await files.receiveChunk('bob', new ArrayBuffer(10));
  files.noteArrival('bob', 10_000_000);
  files.dropPeer('bob', true);
  files.dropPeer('bob', false);
  vi.advanceTimersByTime(120_000);
  await settle();
}

/** What a transfer told of its end, in order. */
const told = (): string[] => events.filter((event) => ENDS.has(event.type))
  .map((event) => ('text' in event ? `${event.type} ${event.text}` : event.type));

type Step = (id: string) => Promise<void> | void;

describe('a file this page sends', () => {
  const accept = (ack: unknown = true): Step => async (id) => {
    await files.handleMessage('bob', { kind: 'file.accept', id, ack });
    await settle();
  };
  const then = (...steps: Step[]): Step => async (id) => {
    for (const step of steps) await step(id);
    await settle();
  };

  it.each<[string, number, Step, string, boolean]>([
    ['confirmed by its receiver', 20_000, then(accept(), (id) => files.handleMessage('bob', { kind: 'file.received', id })), 'file.sent', false],
    ['sent to a receiver without acknowledgements', 20_000, accept(false), 'file.sent', false],
    ['declined', 20_000, (id) => files.handleMessage('bob', { kind: 'file.reject', id }), `file.failed ${DECLINED}`, false],
    ['never answered: a newer offer took its place there', 20_000,
      (id) => files.handleMessage('bob', { kind: 'file.reject', id, reason: REPLACED }), `file.failed ${UNANSWERED}`, false],
    ['wanted by its receiver, who could not take it', 20_000,
      (id) => files.handleMessage('bob', { kind: 'file.reject', id, reason: FAILED }), `file.failed ${RECEIVER_FAILED}`, false],
    ['aborted by its receiver while sending', 300_000, then(accept(), (id) => files.handleMessage('bob', { kind: 'file.abort', id })),
      `file.failed ${ABORTED}`, false],
    ['its receiver gone while sending (it left)', 300_000, then(accept(), () => { channel.close(); files.dropPeer('bob', true); }),
      `file.failed ${PEER_LOST}`, false],
    ['this page letting its peers go (its leave, another room, a lost link, a take-over)', 20_000,
      () => { channel.close(); files.dropPeer('bob', false); }, `file.failed ${PEER_LOST}`, false],
    ['its channel closed under the sending', 300_000, then(accept(), () => channel.close()), `file.failed ${PEER_LOST}`, false],
    ['the acknowledgement wait given up', 300_000, then(accept(), () => void vi.advanceTimersByTime(30_001)), `file.failed ${ACK_LOST}`, true],
    ['the buffer\'s drain given up', 20_000, then(() => { channel.bufferedAmount = 600_000; }, accept(), () => void vi.advanceTimersByTime(15_000)),
      `file.failed ${CONNECTION_LOST}`, true],
    ['the confirmation wait given up', 20_000, then(accept(), () => void vi.advanceTimersByTime(30_000)), `file.failed ${NOT_CONFIRMED}`, true],
  ])('%s: one end, told once, everything let go', async (_case, size, step, end, abortSent) => {
    const id = await files.offerFile('bob', file(size));
    await step(id);
    await tryEveryOtherEnd(id);
    expect({
      told: told(), aborts: channel.kinds().filter((kind) => kind === 'file.abort').length,
      listeners: channel.listeners, timers: vi.getTimerCount(), held: files.outgoing.size,
    }).toEqual({ told: [end], aborts: abortSent ? 1 : 0, listeners: 0, timers: 0, held: 0 });
  });

  it('a file that cannot be read: its own failure, told once, and the receiver told', async () => {
    const id = await files.offerFile('bob', file(20_000, async () => { throw new Error('NotReadableError'); }));
    await accept()(id);
    await tryEveryOtherEnd(id);
    expect([told(), channel.kinds().at(-1), channel.listeners, vi.getTimerCount()]).toEqual([['file.failed NotReadableError'], 'file.abort', 0, 0]);
  });
});

describe('a file a peer sends this page', () => {
  type Arrange = (target: FileSink & { calls: string[] }) => Promise<void> | void;
  const accepted = (withSink = true): Arrange => (target) => void files.acceptFile('bob', 'i', withSink ? target : undefined);
  const chunks = (...lengths: number[]): Arrange => async () => {
    for (const length of lengths) {
      files.noteArrival('bob', length);
      await files.receiveChunk('bob', new ArrayBuffer(length));
    }
  };
  const end = (id = 'i'): Arrange => () => files.handleMessage('bob', { kind: 'file.end', id });
  const steps = (...all: Arrange[]): Arrange => async (target) => {
    for (const step of all) await step(target);
    await settle();
  };

  it.each<[string, Arrange, string[], string[], string | null]>([
    ['stored whole through its sink', steps(accepted(), chunks(10, 10), end()), ['file.saved'], ['write 10', 'write 10', 'close'], 'file.received'],
    ['joined whole in memory', steps(accepted(false), chunks(10, 10), end()), ['file.complete'], [], 'file.received'],
    ['an offer its sender aborted', () => files.handleMessage('bob', { kind: 'file.abort', id: 'i' }), [`file.withdrawn ${ABORTED}`], [], null],
    ['an offer whose sender left', () => files.dropPeer('bob', true), [`file.withdrawn ${PEER_GONE}`], [], null],
    ['an offer this page let go (its leave, another room, a lost link, a take-over)', () => files.dropPeer('bob', false),
      [`file.withdrawn ${PEER_LOST}`], [], null],
    ['an offer the user declined', () => files.rejectFile('bob', 'i'), [], [], 'file.reject'],
    ['an offer never answered, a newer one in its place', () => files.rejectFile('bob', 'i', REPLACED), [], [], 'file.reject'],
    ['a consent whose answer failed, withdrawn', steps(accepted(), () => files.rejectFile('bob', 'i')), [], ['abort'], 'file.reject'],
    ['aborted by its sender mid-file', steps(accepted(), chunks(10), () => files.handleMessage('bob', { kind: 'file.abort', id: 'i' })),
      [`file.failed ${ABORTED}`], ['write 10', 'abort'], 'file.ack'],
    ['its sender gone mid-file', steps(accepted(), chunks(10), () => files.dropPeer('bob', true)),
      [`file.failed ${ABORTED}`], ['write 10', 'abort'], 'file.ack'],
    ['a full disk', steps(accepted(), (target) => { target.write = async () => { throw new Error(WRITE_FAILED); }; }, chunks(10)),
      [`file.failed ${WRITE_FAILED}`], ['abort'], 'file.abort'],
    ['a byte past its size', steps(accepted(), chunks(20, 1)), [`file.failed ${TOO_BIG}`], ['write 20', 'abort'], 'file.abort'],
    ['a sender ignoring the window', steps(accepted(), () => files.noteArrival('bob', 300_000)), [`file.failed ${TOO_BIG}`], ['abort'], 'file.abort'],
    ['an early end', steps(accepted(), chunks(10), end()), [`file.failed ${INCOMPLETE}`], ['write 10', 'abort'], 'file.abort'],
    ['an end naming another id', steps(accepted(), chunks(10, 10), end('other')), [`file.failed ${INCOMPLETE}`], ['write 10', 'write 10', 'abort'], 'file.abort'],
    ['a whole file that cannot be closed', steps(accepted(), (target) => { target.close = async () => { target.calls.push('close'); throw new Error(WRITE_FAILED); }; },
      chunks(10, 10), end()), [`file.failed ${WRITE_FAILED}`], ['write 10', 'write 10', 'close'], 'file.abort'],
    ['its acknowledgement failing (the channel closed)', steps(accepted(), () => { channel.readyState = 'closed'; }, chunks(10)),
      [`file.failed ${ABORTED}`], ['write 10', 'abort'], 'file.accept'],
  ])('%s: one end, told once, its sink let go once', async (_case, arrange, end, sinkCalls, lastSent) => {
    await files.handleMessage('bob', { kind: 'file.offer', id: 'i', name: 'f.bin', size: 20 });
    const target = sink();
    await arrange(target);
    channel.readyState = 'open';
    const sentBefore = channel.kinds();
    await tryEveryOtherEnd('i');
    expect({ told: told(), sink: target.calls, lastSent: sentBefore.at(-1) ?? null, held: files.incoming.size, timers: vi.getTimerCount() })
      .toEqual({ told: end, sink: sinkCalls, lastSent, held: 0, timers: 0 });
  });
});

import { describe, expect, it, vi } from 'vitest';
import { CHANNEL_NOT_OPEN } from '../../core/channelRoute';
import { MEMBER_TOKENS, TOKEN_BACK_MS } from '../../core/memberBudget';
import { FakeTrack } from '../../testing/media';
import { FakeChannel, gate } from '../../testing/rtc';
import { BOB, meshChannelEachTest, settle, type MeshEvent, type MeshFixture } from '../../testing/mesh';
import { eventually } from '../../testing/eventually';

vi.mock('../../audio', () => import('../../testing/audioSubsystem'));

let fixture: MeshFixture;
let channel: FakeChannel;
meshChannelEachTest(BOB, (made, opened) => {
  fixture = made;
  channel = opened;
});

/** Delivers frames and waits until the channel's chain has handled them. */
async function deliver(...frames: unknown[]): Promise<MeshEvent[]> {
  fixture.events.length = 0;
  for (const frame of frames) channel.receive(frame);
  await settle(40);
  return fixture.events;
}

describe('the channel', () => {
  it('takes its settings when attached', () => {
    expect([channel.binaryType, channel.bufferedAmountLowThreshold]).toEqual(['arraybuffer', 65_536]);
  });

  it('sendData before the channel opens raises and sends nothing; after it opens the same call succeeds', () => {
    expect(() => fixture.mesh.sendData(BOB, { kind: 'control.request' })).toThrow(new Error(CHANNEL_NOT_OPEN));
    expect(() => fixture.mesh.sendData('nobody', { kind: 'control.request' })).toThrow(new Error(CHANNEL_NOT_OPEN));
    channel.open();
    channel.sent = [];
    fixture.mesh.sendData(BOB, { kind: 'control.request' });
    expect(channel.sentMessages()).toEqual([{ kind: 'control.request' }]);
    expect(fixture.mesh.channel(BOB)).toBe(channel);
    channel.close();
    expect(() => fixture.mesh.channel(BOB)).toThrow(new Error(CHANNEL_NOT_OPEN));
  });

  it.each<[string, boolean, boolean | undefined, unknown[]]>([
    ['no share, no stored wish', false, undefined, [{ kind: 'screen.available', available: false }, { kind: 'screen.watch', active: true }]],
    ['sharing, a stored wish false', true, false, [{ kind: 'screen.available', available: true }, { kind: 'screen.watch', active: false }]],
  ])('greets on open: %s', (_name, sharing, wish, greeting) => {
    if (sharing) fixture.share().track = {} as MediaStreamTrack;
    if (wish !== undefined) fixture.share().setScreenWatching(BOB, wish);
    channel.open();
    expect(channel.sentMessages()).toEqual(greeting);
    fixture.share().track = null;
  });

  it('a channel announced by the peer\'s connection is attached and greets at once when already open', () => {
    fixture.mesh.dropPeer(BOB);
    fixture.mesh.ensurePeer(BOB, false);
    const announced = new FakeChannel('orvenix');
    announced.readyState = 'open';
    fixture.pcOf(BOB).ondatachannel?.({ channel: announced });
    expect(announced.sentMessages().map((m) => (m as { kind: string }).kind)).toEqual(['screen.available', 'screen.watch']);
    expect(fixture.mesh.channel(BOB)).toBe(announced);
  });
});

describe('received frames', () => {
  const text = (message: unknown) => JSON.stringify(message);

  it.each<[string, unknown, MeshEvent[]]>([
    ['screen.available true', { kind: 'screen.available', available: true }, [{ type: 'screen.available', peerId: BOB, available: true }]],
    ['screen.available 1', { kind: 'screen.available', available: 1 }, [{ type: 'screen.available', peerId: BOB, available: false }]],
    ['screen.available "true"', { kind: 'screen.available', available: 'true' }, [{ type: 'screen.available', peerId: BOB, available: false }]],
    ['an unknown kind', { kind: 'party.start' }, []],
    ['a kind every object inherits', { kind: 'constructor' }, []],
    ['no kind', { available: true }, []],
    ['a value that is no object', 42, []],
  ])('%s', async (_name, message, expected) => {
    expect(await deliver(text(message))).toEqual(expected);
  });

  it.each<[string, string]>([
    ['malformed JSON', '{oops'],
    ['an empty text', ''],
    ['a JSON null', 'null'],
    ['a JSON array', '[{"kind":"control.request"}]'],
    ['a JSON text', '"control.request"'],
  ])('%s is dropped without an event; the next frame is handled', async (_name, frame) => {
    expect(await deliver(frame, frame, text({ kind: 'control.request' }))).toEqual([{ type: 'control.request', from: BOB }]);
  });

  it('a peer\'s frames that are no message leave a few lines in the log a minute, the member\'s own allowance', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.useFakeTimers({ toFake: ['performance'] });
    try {
      await deliver(...Array.from({ length: 50 }, () => 'null'));
      expect(warn).toHaveBeenCalledTimes(MEMBER_TOKENS);
      vi.advanceTimersByTime(TOKEN_BACK_MS);
      await deliver('{oops', '{oops');
      expect(warn).toHaveBeenCalledTimes(MEMBER_TOKENS + 1);
    } finally {
      vi.useRealTimers();
      warn.mockRestore();
    }
  });

  it('screen.watch sets the peer\'s watching flag and takes the screen off or puts it back on one transceiver', async () => {
    const track = new FakeTrack('video');
    fixture.share().track = track as unknown as MediaStreamTrack;
    const pc = fixture.pcOf(BOB);
    pc.addTrack(track);
    const sent = () => pc.transceivers.filter((transceiver) => transceiver.sender.track === track).length;
    await deliver(text({ kind: 'screen.watch', active: false }));
    expect([fixture.share().watchingScreen(BOB), sent()]).toEqual([false, 0]);
    await deliver(text({ kind: 'screen.watch', active: 'yes' }));
    expect([fixture.share().watchingScreen(BOB), sent()]).toEqual([false, 0]);
    await deliver(text({ kind: 'screen.watch', active: true }));
    expect([fixture.share().watchingScreen(BOB), sent(), pc.transceivers.length]).toEqual([true, 1, 1]);
    fixture.share().track = null;
  });

  it('bytes, a Blob and file kinds go to the file route in order; a slow one holds the next frame', async () => {
    const order: string[] = [];
    const held = gate();
    fixture.files.receiveBytes = async (_peerId, frame) => {
      order.push(`bytes ${frame.byteLength}`);
      if (frame.byteLength === 3) await held.promise;
    };
    fixture.files.receive = (_peerId, message) => { order.push(message.kind); };
    const arrived: number[] = [];
    fixture.files.bytesArrived = (_peerId, length) => arrived.push(length);
    channel.receive(new Uint8Array([1, 2, 3]).buffer);
    channel.receive(new Blob([new Uint8Array([4, 5])]));
    // A frame that holds no message, amid a transfer's frames, changes neither their order nor the events.
    channel.receive('{oops');
    channel.receive(text({ kind: 'file.end', id: 'f' }));
    channel.receive(text({ kind: 'control.request' }));
    await settle(40);
    // Chunks are counted as they arrive, while the first still holds the chain.
    expect([order, fixture.events, arrived]).toEqual([['bytes 3'], [], [3, 2]]);
    held.open();
    await eventually(() => expect(order).toEqual(['bytes 3', 'bytes 2', 'file.end']));
    await eventually(() => expect(fixture.events).toEqual([{ type: 'control.request', from: BOB }]));
  });

  it('a failing file handling is one prefixed error; without the route\'s steps file frames are ignored', async () => {
    const tooBig = () => { throw new Error('Слишком большой файл'); };
    fixture.files.receiveBytes = tooBig;
    fixture.files.receive = tooBig;
    expect(await deliver(new Uint8Array([1]).buffer, text({ kind: 'file.offer', id: 'f', name: 'a', size: 1 }))).toEqual([
      { type: 'error', message: 'Передача файла: Слишком большой файл' },
      { type: 'error', message: 'Передача файла: Слишком большой файл' },
    ]);
    delete fixture.files.receiveBytes;
    delete fixture.files.receive;
    expect(await deliver(new Uint8Array([1]).buffer, text({ kind: 'file.offer', id: 'f', name: 'a', size: 1 }))).toEqual([]);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { PeerMessage } from '../core/channelRoute';
import type { ScreenEvent } from './screenSlice';
import type { ShareSettings } from './shareSettings';
import { FakeStream, FakeTrack } from '../testing/media';
import { ScreenShare, SHARE_START_STALE, type ShareLink, type SharePeer } from './screenShare';
import { createMemberBudget, MEMBER_TOKENS, TOKEN_BACK_MS } from '../core/memberBudget';

const android = vi.hoisted(() => ({ capture: null as null | { stop: ReturnType<typeof vi.fn>; stream: unknown }, onEnded: null as null | (() => void), signal: null as null | AbortSignal }));
vi.mock('./androidCapture', () => ({
  startAndroidScreenCapture: vi.fn(async (_settings: ShareSettings, onEnded: () => void, signal: AbortSignal) => {
    android.onEnded = onEnded;
    android.signal = signal;
    return android.capture;
  }),
}));

// A connection with Chromium 102's behaviour that the share depends on: a sender added to a
// connection has no encodings until that connection negotiates again; removing a track leaves
// its transceiver idle ("recvonly", no sender track).
class FakeConnection {
  negotiated = false;
  readonly transceivers: { direction: string; sender: ReturnType<FakeConnection['sender']>; receiver: { track: { kind: string } } }[] = [];
  readonly written: RTCRtpSendParameters[] = [];
  sender(track: FakeTrack | null) {
    const sender = {
      track,
      getParameters: vi.fn(() => ({ encodings: this.negotiated ? [{ active: true }] : [] }) as unknown as RTCRtpSendParameters),
      setParameters: vi.fn(async (parameters: RTCRtpSendParameters) => { this.written.push(parameters); }),
      replaceTrack: vi.fn(async (next: FakeTrack) => { sender.track = next; }),
      setStreams: vi.fn(),
    };
    return sender;
  }
  getTransceivers() { return this.transceivers; }
  getSenders() { return this.transceivers.map((transceiver) => transceiver.sender); }
  addTrack(track: FakeTrack) {
    const sender = this.sender(track);
    this.transceivers.push({ direction: 'sendrecv', sender, receiver: { track: { kind: track.kind } } });
    return sender;
  }
  removeTrack(sender: { track: FakeTrack | null }) {
    sender.track = null;
    this.transceivers.find((transceiver) => transceiver.sender === sender)!.direction = 'recvonly';
  }
  screenSenders() { return this.getSenders().filter((sender) => sender.track?.kind === 'video'); }
}

interface TestPeer extends SharePeer { pc: RTCPeerConnection & FakeConnection; sent: unknown[] }

function peer(open = true): TestPeer {
  const sent: unknown[] = [];
  const pc = new FakeConnection() as unknown as RTCPeerConnection & FakeConnection;
  pc.addTrack(new FakeTrack('audio') as unknown as MediaStreamTrack);
  const dc = { readyState: open ? 'open' : 'connecting', send: (text: string) => sent.push(JSON.parse(text)) } as unknown as RTCDataChannel;
  return { pc, dc, sent };
}

let events: ScreenEvent[];
// What the share told the session of itself, in order.
let told: boolean[];
let session: Omit<ShareLink, 'sendData' | 'roomId' | 'closed'> & {
  peers: Map<string, TestPeer>; roomId: string; closed: boolean; sendData: Mock<(peerId: string, message: PeerMessage) => void>;
};
let share: ScreenShare;
let capture: { track: FakeTrack; extra: FakeTrack; resolve: () => void; reject: (failure: unknown) => void }[];
let getDisplayMedia: ReturnType<typeof vi.fn>;

beforeEach(() => {
  localStorage.clear();
  events = [];
  told = [];
  capture = [];
  vi.stubGlobal('MediaStream', FakeStream);
  getDisplayMedia = vi.fn(() => new Promise((resolve, reject) => {
    const track = new FakeTrack('video', { deviceId: 'screen:372:0' });
    const extra = new FakeTrack('audio');
    capture.push({ track, extra, resolve: () => resolve(new FakeStream([track, extra])), reject });
  }));
  vi.stubGlobal('navigator', { mediaDevices: { getDisplayMedia } });
  session = {
    roomId: 'v1', closed: false, peers: new Map([['a', peer()], ['b', peer()], ['c', peer(false)]]),
    setSharing: (sharing) => { told.push(sharing); }, tell: (event: ScreenEvent) => { events.push(event); }, sendData: vi.fn(),
    budget: createMemberBudget(),
  };
  share = new ScreenShare(session, session.peers, false);
  // The viewer "b" does not want the screen.
  share.handleScreenWatch('b', false);
});

afterEach(() => vi.unstubAllGlobals());

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

async function started(settings: ShareSettings = { height: 720, fps: 30 }) {
  const start = share.startShare(settings);
  capture.at(-1)!.resolve();
  await start;
  await settle();
  return capture.at(-1)!.track;
}

const a = () => session.peers.get('a')!;
const b = () => session.peers.get('b')!;

describe('starting a share', () => {
  it('asks for the chosen size, sends to watching peers only, announces on open channels, tells the session it shares', async () => {
    const track = await started();
    expect(getDisplayMedia).toHaveBeenCalledWith({
      audio: false, video: { width: { ideal: 1280, max: 1280 }, height: { ideal: 720, max: 720 }, frameRate: { ideal: 30, max: 30 } },
    });
    expect(share.track).toBe(track);
    expect(track.contentHint).toBe('detail');
    expect(a().pc.screenSenders()).toHaveLength(1);
    expect(b().pc.screenSenders()).toHaveLength(0);
    expect(session.peers.get('c')!.pc.screenSenders()).toHaveLength(1);
    expect([a().sent, b().sent, session.peers.get('c')!.sent]).toEqual([[{ kind: 'screen.available', available: true }], [{ kind: 'screen.available', available: true }], []]);
    expect(told).toEqual([true]);
    expect(share.getShareSurface()).toBe('monitor');
  });

  it('a connected connection gets no encodings until it negotiates; the return to "stable" caps it', async () => {
    await started();
    expect(a().pc.written).toEqual([]);
    a().pc.negotiated = true;
    share.recapScreen(a().pc);
    await settle();
    expect(a().pc.written).toEqual([{ encodings: [{ active: true, maxBitrate: 3_750_000, maxFramerate: 30 }] }]);
    share.recapScreen(b().pc);
    await settle();
    expect(b().pc.written).toEqual([]);
  });

  it('caps that cannot be read or written leave the sender uncapped, silently', async () => {
    const failing = { getParameters: () => { throw new Error('closed'); } } as unknown as RTCRtpSender;
    await expect(share.limitScreenSender(failing)).resolves.toBeUndefined();
    const refusing = { getParameters: () => ({ encodings: [{}] }), setParameters: async () => { throw new Error('bad'); } } as unknown as RTCRtpSender;
    await expect(share.limitScreenSender(refusing)).resolves.toBeUndefined();
  });

  it('a start without a choice takes the stored one', async () => {
    localStorage.setItem('quorvane.share', JSON.stringify({ height: 1080, fps: 30 }));
    const start = share.startShare();
    capture[0]!.resolve();
    await start;
    expect(getDisplayMedia).toHaveBeenCalledWith({
      audio: false, video: { width: { ideal: 1920, max: 1920 }, height: { ideal: 1080, max: 1080 }, frameRate: { ideal: 30, max: 30 } },
    });
    expect(share.shareSettings).toEqual({ height: 1080, fps: 30 });
  });

  it('a start while sharing changes nothing', async () => {
    const track = await started();
    await share.startShare({ height: 480, fps: 10 });
    expect(getDisplayMedia).toHaveBeenCalledTimes(1);
    expect([share.track, share.shareSettings]).toEqual([track, { height: 720, fps: 30 }]);
  });

  it.each([
    ['without a room', () => { session.roomId = ''; }, 'Сначала подключитесь к звонку'],
    ['without display capture', () => vi.stubGlobal('navigator', { mediaDevices: {} }), 'Захват экрана недоступен'],
  ])('%s it raises before any capture', async (_name, arrange, text) => {
    arrange();
    await expect(share.startShare()).rejects.toThrow(new Error(text));
    expect([capture.length, share.shareGeneration, events]).toEqual([0, 1, []]);
  });

  it('a refusal comes through unchanged', async () => {
    const start = share.startShare();
    const refusal = new DOMException('Permission denied', 'NotAllowedError');
    capture[0]!.reject(refusal);
    await expect(start).rejects.toBe(refusal);
    expect(share.track).toBeNull();
  });

  it.each([
    ['the room changed', () => { session.roomId = 'v2'; }],
    ['the share was stopped', () => share.stopShare()],
    ['the session closed', () => { session.closed = true; }],
    ['a newer start began', () => { void share.startShare().catch(() => undefined); }],
  ])('a start whose reason went while choosing (%s) releases the capture', async (_name, meanwhile) => {
    const start = share.startShare();
    meanwhile();
    capture[0]!.resolve();
    await expect(start).rejects.toThrow(new Error(SHARE_START_STALE));
    expect(capture[0]!.track.stopped).toBe(1);
    expect(capture[0]!.extra.stopped).toBe(1);
    expect([share.track, a().pc.screenSenders().length, events]).toEqual([null, 0, []]);
  });
});

describe('stopping a share', () => {
  it.each([
    ['the toggle', () => share.stopShare()],
    ['the platform\'s own stop of the track', (track: FakeTrack) => track.dispatchEvent(new Event('ended'))],
  ])('by %s takes the senders away, tells open channels and reports the end', async (_name, stop) => {
    const track = await started();
    events = [];
    stop(track);
    expect(share.track).toBeNull();
    expect(a().pc.screenSenders()).toHaveLength(0);
    expect(track.stopped).toBe(1);
    expect(a().sent.at(-1)).toEqual({ kind: 'screen.available', available: false });
    expect(events).toEqual([{ type: 'share.ended' }]);
    expect(told).toEqual([true, false]);
    track.dispatchEvent(new Event('ended'));
    expect([events.length, told.length]).toEqual([1, 2]);
    expect(share.getShareSurface()).toBe('unknown');
  });

  it('while idle only moves the counter on', () => {
    share.stopShare();
    expect([share.shareGeneration, events]).toEqual([1, []]);
  });
});

describe('which connections carry the screen', () => {
  it('a viewer\'s wishes take the sender away and put it back on the same transceiver, capped', async () => {
    const track = await started();
    const transceivers = a().pc.transceivers.length;
    share.handleScreenWatch('a', false);
    expect(a().pc.screenSenders()).toHaveLength(0);
    expect(session.peers.get('c')!.pc.screenSenders()).toHaveLength(1);
    a().pc.negotiated = true;
    share.handleScreenWatch('a', true);
    await settle();
    expect(a().pc.transceivers).toHaveLength(transceivers);
    const reused = a().pc.transceivers[1]!;
    expect(reused.direction).toBe('sendrecv');
    expect(reused.sender.replaceTrack).toHaveBeenCalledWith(track);
    expect(reused.sender.setStreams).toHaveBeenCalledTimes(1);
    expect(a().pc.written.at(-1)!.encodings[0]).toMatchObject({ maxBitrate: 3_750_000, maxFramerate: 30 });
    share.handleScreenWatch('a', true);
    await settle();
    expect(a().pc.screenSenders()).toHaveLength(1);
  });

  it('a viewer\'s flood of wishes takes the screen away at once, gives it back a few times, then its latest wish on the next token', async () => {
    const track = await started();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    try {
      const replaced = (): number => a().pc.transceivers.reduce((count, transceiver) => count + transceiver.sender.replaceTrack.mock.calls.length, 0);
      // Off and on in turn, ending on: the last wish to watch waits for its token.
      for (let i = 0; i < 1_000; i += 1) share.handleScreenWatch('a', i % 2 === 1);
      expect([replaced(), a().pc.screenSenders().length]).toEqual([MEMBER_TOKENS, 0]);
      vi.advanceTimersByTime(TOKEN_BACK_MS);
      expect([replaced(), a().pc.screenSenders()]).toEqual([MEMBER_TOKENS + 1, [expect.objectContaining({ track })]]);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['the text "true"', 'true'],
    ['the number 1', 1],
  ])('%s is no wish to watch', async (_name, active) => {
    await started();
    share.handleScreenWatch('a', active);
    expect([share.watchingScreen('a'), a().pc.screenSenders().length]).toEqual([false, 0]);
  });

  it('a wish of an unknown peer, or any wish while idle, only records what it can', () => {
    share.handleScreenWatch('z', false);
    share.handleScreenWatch('b', true);
    expect(share.watchingScreen('b')).toBe(true);
    expect(b().pc.screenSenders()).toHaveLength(0);
  });

  it('a connection made while sharing gets the screen at once in a stream of its own; one that does not watch gets none', async () => {
    const track = await started({ height: 480, fps: 15 });
    const newcomer = peer();
    newcomer.pc.negotiated = true;
    const declining = peer();
    session.peers.set('n', newcomer).set('d', declining);
    share.handleScreenWatch('d', false);
    share.addScreenToNewPeer('n');
    share.addScreenToNewPeer('d');
    await settle();
    expect(newcomer.pc.screenSenders().map((sender) => sender.track)).toEqual([track]);
    expect(declining.pc.screenSenders()).toEqual([]);
    expect(newcomer.pc.written).toEqual([{ encodings: [{ active: true, maxBitrate: 1_000_000, maxFramerate: 15 }] }]);
  });
});

describe('watch wishes and greetings', () => {
  it('a wish not to watch takes the picture away at once and is told; a closed channel is no failure', () => {
    session.sendData.mockImplementation(() => { throw new Error('P2P-канал ещё не подключён'); });
    share.setScreenWatching('a', false);
    share.setScreenWatching('b', true);
    expect(events).toEqual([{ type: 'screen', peerId: 'a', stream: null }]);
    expect(session.sendData.mock.calls).toEqual([['a', { kind: 'screen.watch', active: false }], ['b', { kind: 'screen.watch', active: true }]]);
  });

  it('a greeting says whether this client shares and carries the stored wish, true when none', async () => {
    share.setScreenWatching('a', false);
    expect(share.channelGreeting('a')).toEqual([{ kind: 'screen.available', available: false }, { kind: 'screen.watch', active: false }]);
    await started();
    expect(share.channelGreeting('n')).toEqual([{ kind: 'screen.available', available: true }, { kind: 'screen.watch', active: true }]);
  });
});

describe('the peers\' screens', () => {
  it('a video track shows unless hidden; a mute takes it away, an unmute brings the same stream; the same track is followed once', () => {
    const track = new FakeTrack('video') as unknown as MediaStreamTrack;
    share.receiveScreen('a', track);
    const shown = (events[1] as unknown as { stream: FakeStream }).stream;
    expect(events).toEqual([{ type: 'screen.available', peerId: 'a', available: true }, { type: 'screen', peerId: 'a', stream: shown }]);
    expect(shown.tracks).toEqual([track]);
    share.receiveScreen('a', track);
    events = [];
    track.dispatchEvent(new Event('mute'));
    track.dispatchEvent(new Event('unmute'));
    expect(events).toEqual([{ type: 'screen', peerId: 'a', stream: null }, { type: 'screen', peerId: 'a', stream: shown }]);
    share.setScreenWatching('a', false);
    events = [];
    track.dispatchEvent(new Event('unmute'));
    track.dispatchEvent(new Event('ended'));
    expect(events).toEqual([{ type: 'screen', peerId: 'a', stream: null }]);
  });

  it('a hidden peer\'s track is announced but not shown; a dropped peer loses both', () => {
    share.setScreenWatching('a', false);
    events = [];
    share.receiveScreen('a', new FakeTrack('video') as unknown as MediaStreamTrack);
    share.peerDropped('a');
    expect(events).toEqual([
      { type: 'screen.available', peerId: 'a', available: true },
      { type: 'screen.available', peerId: 'a', available: false },
      { type: 'screen', peerId: 'a', stream: null },
    ]);
  });
});

describe('the peers\' announcements', () => {
  const announce = (peerId: string, available: unknown) => share.route.receive(peerId, { kind: 'screen.available', available });
  const told = () => events.filter((event) => event.type === 'screen.available');

  beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] }));
  afterEach(() => vi.useRealTimers());

  it.each<[string, boolean]>([['off', false], ['on', true]])(
    'a repeated state says nothing; a flood of toggles ending %s shows a few screens, then the latest state on the next token',
    (_case, last) => {
      announce('a', true);
      announce('a', true);
      for (let i = 0; i < 1000; i += 1) announce('a', i % 2 === 1);
      announce('a', last);
      announce('b', true);
      const shown = told().filter((event) => event.peerId === 'a' && event.available).length;
      expect({ shown, latest: told().filter((event) => event.peerId === 'a').at(-1)?.available, b: told().at(-1) })
        .toEqual({ shown: MEMBER_TOKENS, latest: false, b: { type: 'screen.available', peerId: 'b', available: true } });
      vi.advanceTimersByTime(TOKEN_BACK_MS);
      expect(told().filter((event) => event.peerId === 'a').at(-1)?.available).toBe(last);
      const count = told().length;
      vi.advanceTimersByTime(10 * TOKEN_BACK_MS);
      expect(told()).toHaveLength(count);
    },
  );

  it.each([
    ['a received track', () => share.receiveScreen('a', new FakeTrack('video') as unknown as MediaStreamTrack), true],
    ['the peer\'s drop', () => share.peerDropped('a'), false],
  ])('%s outweighs an announcement heard before it', (_name, seen, available) => {
    announce('a', false);
    announce('a', !available);
    seen();
    vi.advanceTimersByTime(TOKEN_BACK_MS);
    expect(told().at(-1)).toEqual({ type: 'screen.available', peerId: 'a', available });
  });

  it.each([
    ['a closed session', () => { session.closed = true; }],
    ['a peer gone from the mesh', () => session.peers.delete('a')],
  ])('a late announcement of %s is dropped', (_name, gone) => {
    for (let i = 0; i < MEMBER_TOKENS; i += 1) {
      announce('a', true);
      announce('a', false);
    }
    announce('a', true);
    gone();
    vi.advanceTimersByTime(TOKEN_BACK_MS);
    expect(told().at(-1)).toEqual({ type: 'screen.available', peerId: 'a', available: false });
    expect(told()).toHaveLength(2 * MEMBER_TOKENS);
  });
});

describe('on an Android host', () => {
  beforeEach(() => {
    share = new ScreenShare(session, session.peers, true);
    share.handleScreenWatch('b', false);
  });

  it('shares the host\'s capture, whose end stops the share, and stops it with the share', async () => {
    const track = new FakeTrack('video');
    android.capture = { stream: new FakeStream([track]), stop: vi.fn() };
    await share.startShare({ height: 'source', fps: 10 });
    expect(getDisplayMedia).not.toHaveBeenCalled();
    expect(share.track).toBe(track);
    expect(share.getShareSurface()).toBe('unknown');
    android.onEnded!();
    expect(android.capture.stop).toHaveBeenCalledTimes(1);
    expect(android.signal!.aborted).toBe(true);
    expect(events.at(-1)).toEqual({ type: 'share.ended' });
    expect(told).toEqual([true, false]);
  });

  it('a stale Android start stops the host\'s capture', async () => {
    android.capture = { stream: new FakeStream([new FakeTrack('video')]), stop: vi.fn() };
    session.closed = true;
    await expect(share.startShare()).rejects.toThrow(new Error(SHARE_START_STALE));
    expect(android.capture.stop).toHaveBeenCalledTimes(1);
  });
});

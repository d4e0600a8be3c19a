import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { patchSlice } from '../../core/store';
import { calls } from '../index';
import { mediaOf } from '../media';
import { RemoteVoiceLeveler, defaultAudioSettings, mix, setOutputDevice } from '../../testing/audioSubsystem';
import { FakeStream, FakeTrack } from '../../testing/media';
import { FakePeerConnection } from '../../testing/rtc';
import { BOB, meshEachTest, meshFixture, settle, voicesReady, ZED, type MeshFixture } from '../../testing/mesh';
import { plugAudioSettings, plugOwnVoice } from '../../testing/store';

vi.mock('../../audio', () => import('../../testing/audioSubsystem'));

let fixture: MeshFixture;
meshEachTest([BOB, ZED], (made) => { fixture = made; });

describe('plugging in', () => {
  // A new session's mesh takes the sound's state from the own voice's slice, its audio settings
  // from the audio subsystem's.
  let unplug: (() => void)[];
  beforeEach(() => { unplug = [plugOwnVoice(), plugAudioSettings()]; });
  afterEach(() => { for (const step of unplug) step(); });

  it('every new session gets a mesh, made with its first peer, holding the store\'s audio settings and the peer map', async () => {
    const stored = { ...defaultAudioSettings(), outputId: 'speakers' };
    patchSlice('audio', { settings: stored });
    const { session } = meshFixture();
    calls.attachSession?.(session);
    const media = mediaOf(session)!;
    expect(media.audioSettings()).toBe(stored);
    media.ensurePeer(BOB, true);
    await vi.waitFor(() => expect(media.peers.get(BOB)).toBeDefined(), { timeout: 60_000 });
    expect(FakePeerConnection.all).toHaveLength(1);
    expect(media.audioSettings()).toBe(stored);
    session.close();
  });

  it('a deafened user stays deafened in the new session: its mesh, made later, mutes the voices it receives', async () => {
    patchSlice('voice', { deafened: true });
    const { session } = meshFixture();
    calls.attachSession?.(session);
    const media = mediaOf(session)!;
    media.ensurePeer(BOB, false);
    await vi.waitFor(() => expect(media.peers.get(BOB)).toBeDefined(), { timeout: 60_000 });
    (media.peers.get(BOB)!.pc as unknown as FakePeerConnection).receiveTrack(new FakeTrack('audio'));
    await voicesReady();
    expect(media.peers.get(BOB)!.voices.map((voice) => voice.mixed!.muted)).toEqual([true]);
    patchSlice('voice', { deafened: false });
    session.close();
  });
});

describe('creating peers', () => {
  it('politeness follows the code-unit order of the two ids; the initiator opens the one channel', () => {
    const { mesh, session } = fixture;
    const bob = mesh.ensurePeer(BOB, true);
    const zed = mesh.ensurePeer(ZED, false);
    expect([bob.polite, zed.polite]).toEqual([true, false]);
    const pc = bob.pc as unknown as FakePeerConnection;
    expect(pc.configuration).toEqual({ iceServers: session.ice, iceCandidatePoolSize: 0 });
    expect(pc.channels.map((channel) => [channel.label, channel.options])).toEqual([['orvenix', { ordered: true }]]);
    expect((zed.pc as unknown as FakePeerConnection).channels).toEqual([]);
  });

  it('ensurePeer twice answers the same record and opens no second channel', () => {
    const first = fixture.mesh.ensurePeer(BOB, true);
    expect(fixture.mesh.ensurePeer(BOB, true)).toBe(first);
    expect(FakePeerConnection.all).toHaveLength(1);
    expect(fixture.pcOf(BOB).channels).toHaveLength(1);
  });

  it('a newcomer gets the microphone that is on, on one transceiver', async () => {
    fixture.mesh.ensurePeer(BOB, true);
    await fixture.mesh.toggleMic();
    fixture.mesh.ensurePeer(ZED, true);
    expect(fixture.pcOf(ZED).getSenders().map((sender) => sender.track)).toEqual([fixture.mesh.mic]);
  });

  it('gathered candidates are signalled one by one; the end of candidates sends nothing', () => {
    fixture.mesh.ensurePeer(BOB, true);
    fixture.pcOf(BOB).gather('c1');
    fixture.pcOf(BOB).gather(null);
    expect(fixture.signals).toEqual([{ to: BOB, data: { candidate: { candidate: 'c1', sdpMid: '0' } } }]);
  });

  it('a failed connection restarts ICE; other states do nothing', () => {
    fixture.mesh.ensurePeer(BOB, true);
    const pc = fixture.pcOf(BOB);
    for (const state of ['connecting', 'connected', 'disconnected', 'failed'] as const) pc.changeState(state);
    expect(pc.restarts).toBe(1);
  });
});

describe('signals', () => {
  it.each<[string, string, string[]]>([
    ['no room joined', '', [BOB]],
    ['a sender the server never reported in the room', 'v1', []],
  ])('%s: no record, no event', async (_name, roomId, members) => {
    fixture.session.roomId = roomId;
    fixture.session.members = new Set(members);
    await fixture.mesh.handleSignal(BOB, { description: { type: 'offer', sdp: 'o' } });
    expect([fixture.mesh.peers.size, FakePeerConnection.all.length, fixture.events, fixture.signals]).toEqual([0, 0, [], []]);
  });

  it('a member\'s offer builds the connection without a channel and is answered', async () => {
    await fixture.mesh.handleSignal(BOB, { description: { type: 'offer', sdp: 'o' } });
    expect(fixture.pcOf(BOB).channels).toEqual([]);
    expect(fixture.signals).toEqual([{ to: BOB, data: { description: { type: 'answer', sdp: 'answer 0' } } }]);
  });

  it('the server\'s member reports decide whom signals come from', async () => {
    const { session } = fixture;
    const frame = (message: unknown) => (session as unknown as { act(s: unknown, m: unknown): Promise<void> }).act(null, message);
    const bob = { id: BOB, username: 'bob' };
    const zed = { id: ZED, username: 'zed' };
    session.joinRoom('v2');
    // Reports from the old room, relayed before the server took the change, name nobody.
    await frame({ type: 'room.presence', peers: [bob] });
    await frame({ type: 'room.peer_joined', peer: zed });
    await frame({ type: 'room.joined', roomId: 'v1', peers: [bob] });
    expect(session.members.size).toBe(0);
    await fixture.mesh.handleSignal(BOB, { description: { type: 'offer', sdp: 'o' } });
    expect(fixture.mesh.peers.has(BOB)).toBe(false);
    await frame({ type: 'room.joined', roomId: 'v2', peers: [bob] });
    await frame({ type: 'room.peer_joined', peer: zed });
    expect([...session.members]).toEqual([BOB, ZED]);
    await frame({ type: 'room.peer_left', peerId: BOB });
    await frame({ type: 'room.presence', peers: [{ id: 'mmmmmmmm-own', username: 'ann' }, zed] });
    expect([...session.members]).toEqual([ZED]);
    session.leaveRoom();
    expect(session.members.size).toBe(0);
  });
});

describe('dropping a peer', () => {
  it('closes channel, connection and levellers, takes the voices out of the mix, then emits file errors, screen and control events', async () => {
    const { mesh, session, events } = fixture;
    fixture.files.peerDropped = (peerId) => session.emit({ type: 'error', message: `transfer to ${peerId}` });
    const peer = mesh.ensurePeer(BOB, true);
    const pc = fixture.pcOf(BOB);
    pc.receiveTrack(new FakeTrack('audio'));
    await voicesReady();
    expect(peer.voices[0]!.mixed).toBe(mix.voices[0]);
    events.length = 0;
    mesh.dropPeer(BOB);
    expect([pc.closed, pc.channels[0]!.readyState, RemoteVoiceLeveler.all[0]!.closed, mix.voices[0]!.removed]).toEqual([true, 'closed', 1, 1]);
    expect(mesh.peers.has(BOB)).toBe(false);
    expect(events).toEqual([
      { type: 'control.revoked', from: BOB },
      { type: 'error', message: `transfer to ${BOB}` },
      { type: 'screen.available', peerId: BOB, available: false },
      { type: 'screen', peerId: BOB, stream: null },
      { type: 'control.revoked', from: BOB },
    ]);
  });

  it('an unknown peer: nothing', () => {
    fixture.mesh.dropPeer(BOB);
    expect(fixture.events).toEqual([]);
  });

  it.each<[string, (session: MeshFixture['session']) => Promise<void> | void, boolean]>([
    ['the peer left the room', (session) => (session as unknown as { act(s: unknown, m: unknown): Promise<void> }).act(null, { type: 'room.peer_left', peerId: BOB }), true],
    ['this page leaves the room', (session) => session.leaveRoom(), false],
    ['this page goes to another room', (session) => session.joinRoom('v2'), false],
    ['this page closes its session', (session) => session.close(), false],
  ])('%s: the routes are told whether the peer itself went', async (_case, step, left) => {
    const dropped: [string, boolean][] = [];
    fixture.files.peerDropped = (peerId, peerLeft) => { dropped.push([peerId, peerLeft]); };
    fixture.mesh.ensurePeer(BOB, true);
    await step(fixture.session);
    expect(dropped).toEqual([[BOB, left]]);
  });
});

describe('received audio', () => {
  it('a voice levelled into the mix at the stored volume, the mix routed, one per track', async () => {
    const { mesh } = fixture;
    mesh.setPeerVolume(BOB, 0.4);
    await mesh.configureAudio({ ...mesh.audioSettings(), outputId: 'speakers', autoLevel: false });
    const peer = mesh.ensurePeer(BOB, false);
    const track = new FakeTrack('audio');
    fixture.pcOf(BOB).receiveTrack(track);
    fixture.pcOf(BOB).receiveTrack(track);
    await voicesReady();
    expect(peer.voices).toHaveLength(1);
    const { mixed, leveler, element } = peer.voices[0]!;
    const [inMix] = mix.voices;
    expect([mix.voices.length, mixed]).toEqual([1, inMix]);
    expect(inMix!.source).toBe(leveler!.output);
    expect([inMix!.volume, inMix!.muted, element]).toEqual([0.4, false, null]);
    expect((leveler as unknown as RemoteVoiceLeveler).input).toMatchObject({ tracks: [track] });
    expect(RemoteVoiceLeveler.all[0]!.autoLevel).toEqual([false]);
    expect(mix.route.mock.calls).toEqual([['speakers']]);
    expect(setOutputDevice).not.toHaveBeenCalled();
  });

  it('a leveller that cannot be built leaves the raw track in an element of its own, outside the page, routed', async () => {
    const { mesh } = fixture;
    mesh.setPeerVolume(BOB, 0.4);
    mesh.setDeafened(true);
    RemoteVoiceLeveler.failNext = true;
    const peer = mesh.ensurePeer(BOB, false);
    const track = new FakeTrack('audio');
    fixture.pcOf(BOB).receiveTrack(track);
    await voicesReady();
    const { element, leveler, mixed } = peer.voices[0]!;
    expect([leveler, mixed, mix.voices.length]).toEqual([null, null, 0]);
    expect([element!.isConnected, element!.volume, element!.autoplay, element!.muted]).toEqual([false, 0.4, true, true]);
    expect(element!.srcObject).toMatchObject({ tracks: [track] });
    expect(setOutputDevice.mock.calls).toEqual([[element, '']]);
    mesh.setPeerVolume(BOB, 0.7);
    mesh.setDeafened(false);
    expect([element!.volume, element!.muted]).toEqual([0.7, false]);
  });

  it.each<[string, () => void]>([
    ['the mix', () => { mix.route.mockRejectedValueOnce(new Error('no choice')); }],
    ['a voice\'s own element', () => { RemoteVoiceLeveler.failNext = true; setOutputDevice.mockRejectedValueOnce(new Error('no choice')); }],
  ])('a routing failure of %s is an error event', async (_name, arrange) => {
    arrange();
    fixture.mesh.ensurePeer(BOB, false);
    fixture.pcOf(BOB).receiveTrack(new FakeTrack('audio'));
    await voicesReady();
    expect(fixture.events).toEqual([{ type: 'error', message: 'no choice' }]);
  });

  it.each<[string, (track: FakeTrack) => void]>([
    ['the peer dropped', () => fixture.mesh.dropPeer(BOB)],
    ['the track ended', (track) => track.fire('ended')],
  ])('%s before the audio code is there: no leveller is built, nothing is routed', async (_name, end) => {
    fixture.mesh.ensurePeer(BOB, false);
    const track = new FakeTrack('audio');
    fixture.pcOf(BOB).receiveTrack(track);
    end(track);
    await voicesReady();
    expect([RemoteVoiceLeveler.all, mix.voices, mix.route.mock.calls, setOutputDevice.mock.calls]).toEqual([[], [], [], []]);
  });

  it('a new track releases the peer\'s muted ones; an ended track leaves the mix and keeps its leveller', async () => {
    const peer = fixture.mesh.ensurePeer(BOB, false);
    const first = new FakeTrack('audio');
    const second = new FakeTrack('audio');
    fixture.pcOf(BOB).receiveTrack(first);
    fixture.pcOf(BOB).receiveTrack(second);
    await voicesReady();
    expect(peer.voices).toHaveLength(2);
    first.fire('mute');
    const third = new FakeTrack('audio');
    fixture.pcOf(BOB).receiveTrack(third);
    await voicesReady();
    expect(peer.voices.map((voice) => voice.track)).toEqual([second, third]);
    expect([RemoteVoiceLeveler.all[0]!.closed, mix.voices[0]!.removed]).toEqual([1, 1]);
    second.fire('ended');
    expect([peer.voices[0]!.mixed, mix.voices[1]!.removed, RemoteVoiceLeveler.all[1]!.closed]).toEqual([mix.voices[1], 1, 0]);
  });
});

describe('received video', () => {
  it('becomes screen events; mute hides it, unmute shows it unless the user chose not to watch', () => {
    const { mesh, events } = fixture;
    mesh.ensurePeer(BOB, false);
    const track = new FakeTrack('video');
    fixture.pcOf(BOB).receiveTrack(track);
    const stream = (events[1] as { stream: unknown }).stream;
    expect(events).toEqual([
      { type: 'screen.available', peerId: BOB, available: true }, { type: 'screen', peerId: BOB, stream },
    ]);
    events.length = 0;
    track.fire('mute');
    track.fire('unmute');
    fixture.share().setScreenWatching(BOB, false);
    track.fire('mute');
    track.fire('unmute');
    track.fire('ended');
    expect(events).toEqual([
      { type: 'screen', peerId: BOB, stream: null }, { type: 'screen', peerId: BOB, stream },
      { type: 'screen', peerId: BOB, stream: null },
      { type: 'screen', peerId: BOB, stream: null }, { type: 'screen', peerId: BOB, stream: null },
    ]);
  });
});

describe('the screen share', () => {
  let capture: FakeTrack;

  beforeEach(() => {
    capture = new FakeTrack('video', { deviceId: 'screen:372:0' });
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true, value: { getDisplayMedia: vi.fn(async () => new FakeStream([capture])) },
    });
  });

  afterEach(() => {
    Reflect.deleteProperty(navigator, 'mediaDevices');
  });

  const screenSenders = (peerId: string) => fixture.pcOf(peerId).getSenders().filter((sender) => sender.track === capture);

  it('goes to every connection; a connected one is capped once its negotiation is back at "stable"; the stop ends it everywhere', async () => {
    const { mesh, events } = fixture;
    const share = fixture.share();
    mesh.ensurePeer(BOB, true);
    mesh.ensurePeer(ZED, false);
    fixture.pcOf(BOB).changeState('connected');
    await share.startShare({ height: 720, fps: 30 });
    expect([screenSenders(BOB).length, screenSenders(ZED).length, share.getShareSurface()]).toEqual([1, 1, 'monitor']);
    expect(screenSenders(BOB)[0]!.written).toEqual([]);
    await fixture.pcOf(BOB).setLocalDescription();
    await fixture.pcOf(BOB).setRemoteDescription({ type: 'answer', sdp: 'answer' });
    await settle();
    expect(screenSenders(BOB)[0]!.written).toEqual([{ encodings: [{ active: true, maxBitrate: 3_750_000, maxFramerate: 30 }] }]);
    expect(screenSenders(ZED)[0]!.written).toEqual([]);
    events.length = 0;
    share.stopShare();
    expect([screenSenders(BOB).length, screenSenders(ZED).length, capture.readyState, share.getShareSurface()]).toEqual([0, 0, 'ended', 'unknown']);
    // The session never connected: its status stays the link's.
    expect(events).toEqual([{ type: 'share.ended' }, { type: 'status', status: 'offline' }]);
  });

  it('a connection made while sharing gets the screen after the microphone, capped when it connects, and its channel hears of it', async () => {
    const { mesh } = fixture;
    await mesh.toggleMic();
    await fixture.share().startShare({ height: 480, fps: 15 });
    mesh.ensurePeer(BOB, true);
    const pc = fixture.pcOf(BOB);
    expect(pc.getSenders().map((sender) => sender.track)).toEqual([mesh.mic, capture]);
    for (const sender of pc.getSenders()) sender.negotiated = true;
    pc.changeState('connected');
    await settle();
    expect(screenSenders(BOB)[0]!.written).toEqual([{ encodings: [{ active: true, maxBitrate: 1_000_000, maxFramerate: 15 }] }]);
    pc.channels[0]!.open();
    expect(pc.channels[0]!.sentMessages()).toEqual([{ kind: 'screen.available', available: true }, { kind: 'screen.watch', active: true }]);
    fixture.share().stopShare();
  });

  it('a peer that does not watch gets no sender; its next connection starts out watching', async () => {
    const { mesh } = fixture;
    const share = fixture.share();
    mesh.ensurePeer(BOB, true);
    share.handleScreenWatch(BOB, false);
    await share.startShare({ height: 720, fps: 30 });
    expect(screenSenders(BOB)).toHaveLength(0);
    mesh.dropPeer(BOB);
    mesh.ensurePeer(BOB, true);
    expect([share.watchingScreen(BOB), screenSenders(BOB).length]).toEqual([true, 1]);
    share.stopShare();
  });
});

describe('volumes and deafening', () => {
  it.each<[string, number, number]>([
    ['above 1', 1.7, 1], ['below 0', -0.3, 0], ['not a number', Number.NaN, 1], ['in range', 0.55, 0.55],
  ])('setPeerVolume %s', async (_name, value, stored) => {
    const { mesh } = fixture;
    const peer = mesh.ensurePeer(BOB, false);
    fixture.pcOf(BOB).receiveTrack(new FakeTrack('audio'));
    await voicesReady();
    mesh.setPeerVolume(BOB, value);
    expect(mesh.peerVolume(BOB)).toBe(stored);
    expect(peer.voices[0]!.mixed!.volume).toBe(stored);
    expect(JSON.parse(localStorage.getItem('quorvane.volumes:mmmmmmmm-own')!)).toEqual({ [BOB]: stored });
  });

  it('a peer never set plays at 1; a bad stored entry is skipped and the others load', async () => {
    localStorage.setItem('quorvane.volumes:mmmmmmmm-own', JSON.stringify({ [BOB]: 'loud', [ZED]: 0.3 }));
    const other = meshFixture('mmmmmmmm-own', [BOB, ZED]);
    const bob = other.mesh.ensurePeer(BOB, false);
    const zed = other.mesh.ensurePeer(ZED, false);
    other.pcOf(BOB).receiveTrack(new FakeTrack('audio'));
    other.pcOf(ZED).receiveTrack(new FakeTrack('audio'));
    await voicesReady();
    expect([bob.voices[0]!.mixed!.volume, zed.voices[0]!.mixed!.volume]).toEqual([1, 0.3]);
    other.session.close();
  });

  it('deafening mutes existing and later voices; undeafening unmutes all of them', async () => {
    const { mesh } = fixture;
    const peer = mesh.ensurePeer(BOB, false);
    fixture.pcOf(BOB).receiveTrack(new FakeTrack('audio'));
    await voicesReady();
    mesh.setDeafened(true);
    fixture.pcOf(BOB).receiveTrack(new FakeTrack('audio'));
    await voicesReady();
    expect(peer.voices.map((voice) => voice.mixed!.muted)).toEqual([true, true]);
    mesh.setDeafened(false);
    expect(peer.voices.map((voice) => voice.mixed!.muted)).toEqual([false, false]);
  });

  it('a volume and deafening set while the audio code loads hold when the voice starts to play', async () => {
    const { mesh } = fixture;
    const peer = mesh.ensurePeer(BOB, false);
    fixture.pcOf(BOB).receiveTrack(new FakeTrack('audio'));
    mesh.setPeerVolume(BOB, 0.25);
    mesh.setDeafened(true);
    await voicesReady();
    expect([peer.voices[0]!.mixed!.volume, peer.voices[0]!.mixed!.muted]).toEqual([0.25, true]);
  });
});

describe('refreshing the ICE servers', () => {
  it('every connection gets the list; a failed one restarts once; one that refuses is skipped', () => {
    const { mesh } = fixture;
    mesh.ensurePeer(BOB, false);
    mesh.ensurePeer(ZED, false);
    fixture.pcOf(BOB).refuseConfiguration = true;
    fixture.pcOf(ZED).connectionState = 'failed';
    mesh.refreshIceServers([{ urls: 'stun:second' }]);
    expect(fixture.pcOf(ZED).configuration.iceServers).toEqual([{ urls: 'stun:second' }]);
    expect([fixture.pcOf(BOB).restarts, fixture.pcOf(ZED).restarts]).toEqual([0, 1]);
    mesh.ensurePeer('cccccccc-new', false);
    expect(fixture.pcOf('cccccccc-new').configuration.iceServers).toEqual([{ urls: 'stun:second' }]);
  });
});

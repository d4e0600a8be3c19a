import { describe, expect, it, vi } from 'vitest';
import { SESSION_CHANGED_TEXT } from './microphoneTrack';
import { RemoteVoiceLeveler, defaultAudioSettings, mix, setOutputDevice } from '../../testing/audioSubsystem';
import { FakeTrack } from '../../testing/media';
import { gate, type FakeSender } from '../../testing/rtc';
import { BOB, meshEachTest, meshFixture, settle, voicesReady, ZED, type MeshFixture } from '../../testing/mesh';

vi.mock('../../audio', () => import('../../testing/audioSubsystem'));

let fixture: MeshFixture;
meshEachTest([BOB, ZED], (made) => { fixture = made; });

const sentTracks = (peerId: string) => fixture.pcOf(peerId).getSenders().map((sender) => sender.track);

describe('toggling the microphone', () => {
  it('on sends the engine\'s track to every peer; off removes it and closes the engine', async () => {
    const { mesh, engines } = fixture;
    mesh.ensurePeer(BOB, true);
    mesh.ensurePeer(ZED, true);
    expect(await fixture.mesh.toggleMic()).toBe(true);
    const engine = engines.made[0]!;
    expect([fixture.mesh.mic, fixture.microphone().engine]).toEqual([engine.track, engine]);
    expect([sentTracks(BOB), sentTracks(ZED)]).toEqual([[engine.track], [engine.track]]);
    expect(fixture.pcOf(BOB).getSenders()[0]!.streams).toEqual([engine.stream]);
    expect(await fixture.mesh.toggleMic()).toBe(false);
    expect([fixture.mesh.mic, fixture.microphone().engine, engine.closed, sentTracks(BOB)]).toEqual([null, null, 1, [null]]);
  });

  it('a chosen microphone gone while sending stops the microphone and says why; an engine already replaced says nothing', async () => {
    const { mesh, engines, events } = fixture;
    mesh.ensurePeer(BOB, true);
    await mesh.toggleMic();
    const [first] = engines.made;
    await mesh.configureAudio({ ...defaultAudioSettings(), inputId: 'lapel' });
    const second = engines.made[1]!;
    first!.lost(new Error('gone'));
    expect([mesh.mic, events]).toEqual([second.track, []]);
    second.lost(new Error('Выбранный микрофон отключён'));
    expect([mesh.mic, second.closed, sentTracks(BOB)]).toEqual([null, 1, [null]]);
    expect(events).toEqual([{ type: 'microphone.lost', message: 'Выбранный микрофон отключён' }]);
  });

  it('a connection that refuses the track does not fail the turn-on for the others', async () => {
    const { mesh } = fixture;
    mesh.ensurePeer(BOB, false).pc.addTrack(new FakeTrack('audio') as unknown as MediaStreamTrack);
    mesh.ensurePeer(ZED, true);
    const theirs = fixture.pcOf(BOB).getSenders()[0] as FakeSender;
    theirs.track = null;
    theirs.replaceFailure = new DOMException('closed', 'InvalidStateError');
    expect(await fixture.mesh.toggleMic()).toBe(true);
    expect(sentTracks(ZED)).toEqual([fixture.mesh.mic]);
  });

  it('two toggles at once toggle once and share the outcome', async () => {
    const results = await Promise.all([fixture.mesh.toggleMic(), fixture.mesh.toggleMic()]);
    expect(results).toEqual([true, true]);
    expect(fixture.engines.made).toHaveLength(1);
  });

  it('without a room: false, and no device is opened', async () => {
    fixture.session.roomId = '';
    expect(await fixture.mesh.toggleMic()).toBe(false);
    expect(fixture.engines.settings).toEqual([]);
  });

  it('an engine that cannot be made fails the toggle and changes nothing; the next toggle runs anew', async () => {
    fixture.engines.failure = new Error('no device');
    await expect(fixture.mesh.toggleMic()).rejects.toThrow('no device');
    expect(fixture.mesh.mic).toBeNull();
    fixture.engines.failure = null;
    expect(await fixture.mesh.toggleMic()).toBe(true);
  });

  it.each<[string, (s: ReturnType<typeof meshFixture>['session']) => void]>([
    ['stopMicrophone', () => fixture.mesh.stopMicrophone()],
    ['a room change', (session) => session.joinRoom('v2')],
    ['leaving the room', (session) => session.leaveRoom()],
    ['closing the session', (session) => session.close()],
  ])('%s while the engine is made: false, the engine closed, no peer gets a track', async (_name, overtake) => {
    const { mesh, session, engines } = fixture;
    mesh.ensurePeer(BOB, true);
    const held = gate();
    engines.hold = held.promise;
    const toggling = fixture.mesh.toggleMic();
    await settle();
    overtake(session);
    held.open();
    expect(await toggling).toBe(false);
    expect([fixture.mesh.mic, engines.made[0]!.closed]).toEqual([null, 1]);
    expect(mesh.peers.get(BOB)?.pc.getSenders() ?? []).toEqual([]);
  });

  it('stopMicrophone with the microphone off only raises the generation', () => {
    const { mesh } = fixture;
    mesh.ensurePeer(BOB, true);
    fixture.mesh.stopMicrophone();
    fixture.mesh.stopMicrophone();
    expect(sentTracks(BOB)).toEqual([]);
    expect(fixture.mesh.mic).toBeNull();
  });

  it('five turn-ons reuse the one audio transceiver: no m-line is added', async () => {
    const { mesh } = fixture;
    mesh.ensurePeer(BOB, true);
    for (let round = 0; round < 5; round++) {
      expect(await fixture.mesh.toggleMic()).toBe(true);
      expect(await fixture.mesh.toggleMic()).toBe(false);
    }
    await fixture.mesh.toggleMic();
    const transceivers = fixture.pcOf(BOB).getTransceivers();
    expect(transceivers).toHaveLength(1);
    expect([transceivers[0]!.direction, transceivers[0]!.sender.track]).toEqual(['sendrecv', fixture.mesh.mic]);
    expect(transceivers[0]!.sender.streams).toEqual([fixture.microphone().engine!.stream]);
  });

  it('a turn-on takes the transceiver of the peer\'s voice that sends nothing yet', async () => {
    const { mesh } = fixture;
    const pc = mesh.ensurePeer(BOB, false).pc;
    const theirs = pc.addTrack(new FakeTrack('audio') as unknown as MediaStreamTrack);
    (theirs as unknown as FakeSender).track = null;
    await fixture.mesh.toggleMic();
    expect(pc.getTransceivers().map((t) => t.sender.track)).toEqual([fixture.mesh.mic]);
  });
});

describe('configureAudio', () => {
  const settingsWith = (change: object) => ({ ...fixture.mesh.audioSettings(), ...change });

  it('only the gate while sending: no new engine, no renegotiation, the engine and levellers configured', async () => {
    const { mesh, engines } = fixture;
    mesh.ensurePeer(BOB, true);
    fixture.pcOf(BOB).receiveTrack(new FakeTrack('audio'));
    await voicesReady();
    await fixture.mesh.toggleMic();
    const negotiations = fixture.pcOf(BOB).negotiations;
    const next = settingsWith({ mode: 'vad', thresholdDb: -30, autoLevel: false });
    await fixture.mesh.configureAudio(next);
    expect(engines.made).toHaveLength(1);
    expect(fixture.pcOf(BOB).negotiations).toBe(negotiations);
    expect(engines.made[0]!.configured).toEqual([next]);
    expect(RemoteVoiceLeveler.all[0]!.autoLevel).toEqual([true, false]);
    expect(mesh.audioSettings()).toBe(next);
  });

  it('a new input while sending: every sender switched without renegotiation, the old engine closed', async () => {
    const { mesh, engines } = fixture;
    mesh.ensurePeer(BOB, true);
    mesh.ensurePeer(ZED, true);
    await fixture.mesh.toggleMic();
    const negotiations = fixture.pcOf(BOB).negotiations;
    const next = settingsWith({ inputId: 'usb' });
    await fixture.mesh.configureAudio(next);
    const [old, fresh] = engines.made;
    expect([old!.closed, fresh!.closed, fixture.mesh.mic, engines.settings[1]]).toEqual([1, 0, fresh!.track, next]);
    expect([sentTracks(BOB), sentTracks(ZED)]).toEqual([[fresh!.track], [fresh!.track]]);
    expect(fixture.pcOf(BOB).negotiations).toBe(negotiations);
  });

  it('a new input while not sending: nothing is opened, the next turn-on uses it', async () => {
    const next = settingsWith({ inputId: 'usb' });
    await fixture.mesh.configureAudio(next);
    expect(fixture.engines.settings).toEqual([]);
    await fixture.mesh.toggleMic();
    expect(fixture.engines.settings).toEqual([next]);
  });

  it('one replacement failing puts every peer back on the old track; settings stay as before', async () => {
    const { mesh, engines } = fixture;
    mesh.ensurePeer(BOB, true);
    mesh.ensurePeer(ZED, true);
    await fixture.mesh.toggleMic();
    const before = mesh.audioSettings();
    const old = engines.made[0]!;
    (fixture.pcOf(ZED).getSenders()[0] as FakeSender).replaceFailure = new Error('replace failed');
    await expect(fixture.mesh.configureAudio(settingsWith({ inputId: 'usb' }))).rejects.toThrow('replace failed');
    expect([sentTracks(BOB), sentTracks(ZED)]).toEqual([[old.track], [old.track]]);
    expect([old.closed, engines.made[1]!.closed, fixture.mesh.mic, mesh.audioSettings()]).toEqual([0, 1, old.track, before]);
  });

  it('the microphone stopped while the new engine is made: the session-changed failure', async () => {
    const { engines } = fixture;
    await fixture.mesh.toggleMic();
    const held = gate();
    engines.hold = held.promise;
    const configuring = fixture.mesh.configureAudio(settingsWith({ denoiser: 'off' }));
    await settle();
    fixture.mesh.stopMicrophone();
    held.open();
    await expect(configuring).rejects.toThrow(SESSION_CHANGED_TEXT);
    expect(engines.made[1]!.closed).toBe(1);
  });

  // One levelled voice in the mix, then two voices whose leveller could not be built, each in its own element.
  it.each<[string, () => void, number]>([
    ['the mix', () => { mix.route.mockRejectedValueOnce(new Error('gone')); }, 0],
    ['the first element', () => { setOutputDevice.mockRejectedValueOnce(new Error('gone')); }, 1],
  ])('routes the mix once, then every own element; a failure of %s ends it with the settings taken', async (_name, fail, elementCalls) => {
    const { mesh } = fixture;
    mesh.ensurePeer(BOB, true);
    for (const levelled of [true, false, false]) {
      RemoteVoiceLeveler.failNext = !levelled;
      fixture.pcOf(BOB).receiveTrack(new FakeTrack('audio'));
      await voicesReady();
    }
    mix.route.mockClear();
    setOutputDevice.mockClear();
    const next = settingsWith({ outputId: 'headset' });
    await mesh.configureAudio(next);
    const elements = mesh.peers.get(BOB)!.voices.flatMap((voice) => (voice.element ? [voice.element] : []));
    expect([mix.route.mock.calls, setOutputDevice.mock.calls]).toEqual([[['headset']], elements.map((element) => [element, 'headset'])]);
    mix.route.mockClear();
    setOutputDevice.mockClear();
    fail();
    const failing = settingsWith({ outputId: 'speakers' });
    await expect(mesh.configureAudio(failing)).rejects.toThrow('gone');
    expect([mix.route.mock.calls.length, setOutputDevice.mock.calls.length]).toEqual([1, elementCalls]);
    expect(mesh.audioSettings()).toBe(failing);
  });
});

describe('level and push-to-talk', () => {
  it('null and nothing without an engine; the engine\'s otherwise, and a new engine starts released', async () => {
    const { engines } = fixture;
    expect(fixture.mesh.microphoneLevel()).toBeNull();
    fixture.mesh.pushToTalk(true);
    await fixture.mesh.toggleMic();
    fixture.mesh.pushToTalk(true);
    expect([fixture.mesh.microphoneLevel(), engines.made[0]!.pressed]).toEqual([-30, [true]]);
  });
});

// A real session with the peer mesh on the fake connections: signals are recorded instead of
// sent, microphone engines come from a factory the test can hold or fail, and the mesh carries,
// in this order, a file route whose steps the test sets, the real screen share and the real
// control route. The share's and the control's events are recorded beside the session's.
import { afterEach, beforeEach } from 'vitest';
import { defaultAudioSettings, type AudioSettings } from '../audio/audioSettings';
import type { ChannelRoute, ChannelRouteMaker } from '../core/channelRoute';
import { memberBudgetOf } from '../core/memberBudget';
import type { Bootstrap } from '../core/protocol';
import { RealtimeSession } from '../core/session';
import type { SessionEvent } from '../core/sessionEvents';
import { fileGuards, type FileKind } from '../calls/files/fileMessages';
import { attachMedia } from '../calls/media';
import { loadAudio } from '../calls/mesh/audioLoader';
import type { MicrophoneTrack } from '../calls/mesh/microphoneTrack';
import { PeerMesh } from '../calls/mesh/peerMesh';
import { controlRoute } from '../screen/control/controlRoute';
import type { ControlEvent } from '../screen/control/controlSlice';
import { ScreenShare } from '../screen/screenShare';
import type { ScreenEvent } from '../screen/screenSlice';
import { FakeEngine, RemoteVoiceLeveler, mix, setOutputDevice } from './audioSubsystem';
import { FakePeerConnection, installFakeRtc, type FakeChannel } from './rtc';

export const BOB = 'bbbbbbbb-0000-4000-8000-000000000002';
export const ZED = 'zzzzzzzz-0000-4000-8000-000000000003';

export interface EngineControl {
  made: FakeEngine[];
  settings: AudioSettings[];
  /** Held until the test resolves it; a new hold for every engine while set. */
  hold: Promise<void> | null;
  failure: Error | null;
}

/** What the session reports, and what the share and the control route tell their owners. */
export type MeshEvent = SessionEvent | ScreenEvent | ControlEvent;

export function meshFixture(ownId = 'mmmmmmmm-own', members: string[] = []) {
  const events: MeshEvent[] = [];
  const bootstrap: Bootstrap = {
    user: { id: ownId, username: 'ann' }, iceServers: [{ urls: 'stun:first' }], contacts: [], rooms: [], communities: [], calls: [],
  };
  const session = new RealtimeSession('http://s', 't', bootstrap, (event) => events.push(event), () => undefined);
  const signals: { to: string; data: unknown }[] = [];
  session.signal = (to, data) => { signals.push({ to, data }); };
  session.roomId = 'v1';
  session.members = new Set(members);
  const engines: EngineControl = { made: [], settings: [], hold: null, failure: null };
  // The steps of the files' route, each absent until the test sets it.
  const files: Partial<Omit<ChannelRoute<FileKind>, 'guards'>> = {};
  const fileRoute = (): ChannelRoute<FileKind> => ({
    guards: fileGuards,
    receive: (peerId, message) => files.receive?.(peerId, message),
    receiveBytes: (peerId, frame) => files.receiveBytes?.(peerId, frame),
    bytesArrived: (peerId, length) => files.bytesArrived?.(peerId, length),
    peerDropped: (peerId, left) => files.peerDropped?.(peerId, left),
  });
  let madeShare: ScreenShare | null = null;
  const shareRoute: ChannelRouteMaker = (made, mesh) => {
    madeShare = new ScreenShare({
      get roomId() { return made.roomId; },
      get closed() { return made.closed; },
      setSharing: (sharing) => made.setSharing(sharing),
      tell: (event) => events.push(event),
      sendData: (peerId, message) => mesh.sendData(peerId, message),
      budget: memberBudgetOf(made),
    }, mesh.peers, false);
    return madeShare.route;
  };
  const createEngine = async (settings: AudioSettings, lost: (failure: Error) => void) => {
    engines.settings.push(settings);
    await engines.hold;
    if (engines.failure) throw engines.failure;
    const engine = new FakeEngine();
    engine.lost = lost;
    engines.made.push(engine);
    return engine;
  };
  const routes = [fileRoute, shareRoute, controlRoute((event) => events.push(event))];
  const mesh = new PeerMesh(session, defaultAudioSettings(), { createEngine, routes });
  attachMedia(session, mesh);
  const pcOf = (peerId: string) => mesh.peers.get(peerId)?.pc as unknown as FakePeerConnection;
  /** The mesh's share, whose track a test sets to stand for a running share. */
  const share = () => madeShare!;
  /** The mesh's microphone, whose engine a test reads. */
  const microphone = () => (mesh as unknown as { microphone: MicrophoneTrack }).microphone;
  return { session, mesh, events, signals, engines, files, pcOf, share, microphone };
}

export type MeshFixture = ReturnType<typeof meshFixture>;

/**
 * Gives every test of the calling file a fresh fixture with `members`, handed to `use`, on fake
 * connections, with the audio fakes and local storage cleared; the session closes after it.
 */
export function meshEachTest(members: string[], use: (fixture: MeshFixture) => void): void {
  let undo = () => {};
  let current: MeshFixture | null = null;
  beforeEach(() => {
    undo = installFakeRtc();
    RemoteVoiceLeveler.all = [];
    mix.voices = [];
    mix.route.mockClear();
    setOutputDevice.mockClear();
    localStorage.clear();
    current = meshFixture('mmmmmmmm-own', members);
    use(current);
  });
  afterEach(() => {
    current?.session.close();
    undo();
  });
}

/** `meshEachTest` with one member whose channel the own side has opened, handed to `use` too. */
export function meshChannelEachTest(peer: string, use: (fixture: MeshFixture, channel: FakeChannel) => void): void {
  meshEachTest([peer], (made) => {
    made.mesh.ensurePeer(peer, true);
    use(made, made.pcOf(peer).channels[0]!);
  });
}

/** Lets every pending promise step run. */
export async function settle(turns = 20): Promise<void> {
  for (let i = 0; i < turns; i++) await Promise.resolve();
}

/** Waits until the audio code has loaded and the received voices have their levellers. */
export async function voicesReady(): Promise<void> {
  await loadAudio();
  await settle();
}

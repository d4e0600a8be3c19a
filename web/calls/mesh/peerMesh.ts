// The peer side of a realtime session: one connection to every other member of the joined
// voice room, negotiated over the server's relay, with the microphone, the screen share and
// the data channel.
import type { AudioSettings } from '../../core/audioSettings';
import type { ChannelRoute, PeerMessage } from '../../core/channelRoute';
import { inShell } from '../../core/host';
import { isAndroidAgent } from '../../core/platform';
import { channelRoutes } from '../../core/registry';
import type { RealtimeSession } from '../../core/session';
import type { ScreenShare, ShareCode, ShareSession, ShareSettings } from '../../screen';
import { newKeep, type MediaKeep, type MediaSession } from '../media';
import { loadAudio } from './audioLoader';
import { applySignal, negotiate, type SignalData } from './negotiation';
import { MicrophoneTrack, sendMicrophone, type EngineFactory } from './microphoneTrack';
import { CHANNEL_LABEL, PeerChannels } from './peerChannel';
import { peerRoundTrips } from './peerLatency';
import { isPolite, newPeer, type MeshPeer } from './peerState';
import { receiveVoice, releaseVoice, setVoiceMuted, setVoiceVolume } from './receivedMedia';

export interface MeshParts {
  createEngine?: EngineFactory;
  /** What the session kept before the mesh was made; a mesh made alone starts its own. */
  keep?: MediaKeep;
  /** Routes of the mesh's own code (the files'), ahead of the share's and the registered ones. */
  routes?: readonly ChannelRoute[];
}

export class PeerMesh implements MediaSession {
  readonly peers = new Map<string, MeshPeer>();
  private settings: AudioSettings;
  private readonly keep: MediaKeep;
  private readonly microphone: MicrophoneTrack;
  private readonly channels: PeerChannels;
  private readonly share: ScreenShare;

  constructor(
    private readonly session: RealtimeSession,
    settings: AudioSettings,
    screen: ShareCode,
    {
      createEngine = async (next) => (await loadAudio()).MicrophoneEngine.create(next),
      keep = newKeep(session),
      routes = [],
    }: MeshParts = {},
  ) {
    this.settings = settings;
    this.keep = keep;
    this.microphone = new MicrophoneTrack(session, this.peers, {
      get: () => this.settings,
      set: (next) => { this.settings = next; },
    }, createEngine);
    const shareSession: ShareSession = {
      get roomId() { return session.roomId; },
      get closed() { return session.closed; },
      emit: (event) => session.emit(event),
      sendData: (peerId, message) => this.sendData(peerId, message),
    };
    this.share = new screen.ScreenShare(shareSession, this.peers, inShell && isAndroidAgent(), keep.screenWishes);
    const registered = channelRoutes().map((make) => make(session));
    this.channels = new PeerChannels(session, this.peers, [...routes, this.share.route, ...registered]);
  }

  get mic(): MediaStreamTrack | null {
    return this.microphone.track;
  }

  get screen(): MediaStreamTrack | null {
    return this.share.track;
  }

  private report(message: string): void {
    this.session.emit({ type: 'error', message });
  }

  ensurePeer(peerId: string, initiator: boolean): MeshPeer {
    const known = this.peers.get(peerId);
    if (known) return known;
    const { session, keep } = this;
    const pc = new RTCPeerConnection({ iceServers: keep.ice, iceCandidatePoolSize: 0 });
    const peer = newPeer(pc, isPolite(session.me.id, peerId));
    this.peers.set(peerId, peer);
    const signal = (data: SignalData) => session.signal(peerId, data);
    pc.onicecandidate = (event) => {
      if (event.candidate) signal({ candidate: event.candidate.toJSON() });
    };
    pc.onconnectionstatechange = () => {
      if (pc.connectionState === 'failed') pc.restartIce();
      else if (pc.connectionState === 'connected') this.share.recapScreen(pc);
    };
    // A screen sender added to a connected connection gets its encodings only from the
    // negotiation it starts.
    pc.onsignalingstatechange = () => {
      if (pc.signalingState === 'stable') this.share.recapScreen(pc);
    };
    pc.onnegotiationneeded = () => { void negotiate(peer, signal, (message) => this.report(message)); };
    pc.ondatachannel = (event) => this.channels.attach(peerId, event.channel);
    pc.ontrack = (event) => {
      if (event.track.kind === 'audio') {
        receiveVoice(peer, event.track, {
          volume: () => keep.volumes.get(peerId), deafened: () => keep.deafened, settings: () => this.settings,
          emit: (sessionEvent) => session.emit(sessionEvent),
        });
      } else if (event.track.kind === 'video') {
        this.share.receiveScreen(peerId, event.track);
      }
    };
    const { track, engine } = this.microphone;
    if (track && engine) sendMicrophone(pc, track, engine.stream).catch(() => undefined);
    this.share.addScreenToNewPeer(peer);
    if (initiator) this.channels.attach(peerId, pc.createDataChannel(CHANNEL_LABEL, { ordered: true }));
    return peer;
  }

  async handleSignal(from: string, data: unknown): Promise<void> {
    // Only members of the joined room as the server last told them: a signal relayed before
    // the server took a room change must not build a connection into the old room.
    if (this.session.roomId === '' || !this.session.members.has(from)) return;
    const peer = this.ensurePeer(from, false);
    await applySignal(peer, from, data, (reply) => this.session.signal(from, reply), (message) => this.report(message));
  }

  dropPeer(peerId: string): void {
    const peer = this.peers.get(peerId);
    if (!peer) return;
    peer.dc?.close();
    peer.pc.close();
    for (const voice of peer.voices) releaseVoice(voice);
    this.peers.delete(peerId);
    this.channels.peerDropped(peerId);
  }

  dropPeers(): void {
    for (const peerId of Array.from(this.peers.keys())) this.dropPeer(peerId);
  }

  close(): void {
    this.dropPeers();
    this.microphone.release();
    this.share.stopShare();
  }

  roundTrips(): Promise<Record<string, number>> {
    return peerRoundTrips(this.peers);
  }

  refreshIceServers(servers: RTCIceServer[]): void {
    this.keep.ice = servers;
    for (const peer of this.peers.values()) {
      try {
        peer.pc.setConfiguration({ ...peer.pc.getConfiguration(), iceServers: servers });
        if (peer.pc.connectionState === 'failed') peer.pc.restartIce();
      } catch {
        // One connection that refuses the list leaves the others to be refreshed.
      }
    }
  }

  peerVolume(peerId: string): number {
    return this.keep.volumes.get(peerId);
  }

  setPeerVolume(peerId: string, volume: number): void {
    const value = this.keep.volumes.set(peerId, volume);
    for (const voice of this.peers.get(peerId)?.voices ?? []) setVoiceVolume(voice, value);
  }

  setDeafened(deafened: boolean): void {
    this.keep.deafened = deafened;
    for (const peer of this.peers.values()) {
      for (const voice of peer.voices) setVoiceMuted(voice, deafened);
    }
  }

  toggleMic(): Promise<boolean> {
    return this.microphone.toggle();
  }

  stopMicrophone(): void {
    this.microphone.stop();
  }

  configureAudio(settings: AudioSettings): Promise<void> {
    return this.microphone.configure(settings);
  }

  audioSettings(): AudioSettings {
    return this.settings;
  }

  microphoneLevel(): number | null {
    return this.microphone.level();
  }

  pushToTalk(pressed: boolean): void {
    this.microphone.pushToTalk(pressed);
  }

  startShare(settings?: ShareSettings): Promise<void> {
    return this.share.startShare(settings);
  }

  stopShare(): void {
    this.share.stopShare();
  }

  setScreenWatching(peerId: string, watch: boolean): void {
    this.share.setScreenWatching(peerId, watch);
  }

  getShareSurface(): string {
    return this.share.getShareSurface();
  }

  channel(peerId: string): RTCDataChannel {
    return this.channels.channel(peerId);
  }

  sendData(peerId: string, message: PeerMessage): void {
    this.channels.send(peerId, message);
  }
}

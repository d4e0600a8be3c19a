// The peer side of a realtime session: one connection to every other member of the joined
// voice room, negotiated over the server's relay, with the microphone and the data channel, and
// the routes of other owners on them: their messages and the tracks they send and receive.
import type { AudioSettings } from '../../audio';
import type { ChannelRouteMaker, MeshLink, PeerMessage, TrackRoute } from '../../core/channelRoute';
import type { RealtimeSession } from '../../core/session';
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
  /** The makers of the routes it carries, in the order it hands them what arrives. */
  routes?: readonly ChannelRouteMaker[];
}

export class PeerMesh implements MediaSession {
  readonly peers = new Map<string, MeshPeer>();
  private settings: AudioSettings;
  private readonly keep: MediaKeep;
  private readonly microphone: MicrophoneTrack;
  private readonly channels: PeerChannels;
  private readonly tracks: readonly TrackRoute[];

  constructor(
    private readonly session: RealtimeSession,
    settings: AudioSettings,
    {
      createEngine = async (next, lost) => (await loadAudio()).MicrophoneEngine.create(next, { onLost: lost }),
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
    const link: MeshLink = { peers: this.peers, sendData: (peerId, message) => this.sendData(peerId, message) };
    const made = routes.map((make) => make(session, link));
    this.tracks = made.flatMap((route) => (route.tracks ? [route.tracks] : []));
    this.channels = new PeerChannels(session, this.peers, made);
  }

  get mic(): MediaStreamTrack | null {
    return this.microphone.track;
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
    const settled = () => {
      for (const route of this.tracks) route.connectionSettled?.(pc);
    };
    pc.onconnectionstatechange = () => {
      if (pc.connectionState === 'failed') pc.restartIce();
      else if (pc.connectionState === 'connected') settled();
    };
    // A sender added to a connected connection gets its encodings only from the negotiation it
    // starts.
    pc.onsignalingstatechange = () => {
      if (pc.signalingState === 'stable') settled();
    };
    pc.onnegotiationneeded = () => { void negotiate(peer, signal, (message) => this.report(message)); };
    pc.ondatachannel = (event) => this.channels.attach(peerId, event.channel);
    pc.ontrack = (event) => {
      if (event.track.kind === 'audio') {
        receiveVoice(peer, event.track, {
          volume: () => keep.volumes.get(peerId), deafened: () => keep.deafened, settings: () => this.settings,
          emit: (sessionEvent) => session.emit(sessionEvent),
        });
      } else {
        this.tracks.find((route) => route.kind === event.track.kind)?.receive(peerId, event.track);
      }
    };
    const { track, engine } = this.microphone;
    if (track && engine) sendMicrophone(pc, track, engine.stream).catch(() => undefined);
    for (const route of this.tracks) route.connectionAdded?.(peerId);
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

  /** `left`: the peer itself went, not this page's link to the room. */
  dropPeer(peerId: string, left = true): void {
    const peer = this.peers.get(peerId);
    if (!peer) return;
    peer.dc?.close();
    peer.pc.close();
    for (const voice of peer.voices) releaseVoice(voice);
    this.peers.delete(peerId);
    this.channels.peerDropped(peerId, left);
  }

  dropPeers(): void {
    for (const peerId of Array.from(this.peers.keys())) this.dropPeer(peerId, false);
  }

  close(): void {
    this.dropPeers();
    this.microphone.release();
    for (const route of this.tracks) route.close?.();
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

  async onMesh<T>(step: () => T | Promise<T>): Promise<T | undefined> {
    return step();
  }

  channel(peerId: string): RTCDataChannel {
    return this.channels.channel(peerId);
  }

  sendData(peerId: string, message: PeerMessage): void {
    this.channels.send(peerId, message);
  }
}

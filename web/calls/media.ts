// The media side of a realtime session, which the calls subsystem owns: the peer connections of
// the joined room, the microphone, the peers' volumes and round trips, and the data channel,
// which carries the registered routes' messages. Each session gets one when it is made;
// `mediaOf` reaches it, here and, through the `media` entry, from other subsystems and the core.
import type { AudioSettings } from '../audio';
import type { PeerMessage } from '../core/channelRoute';
import type { RealtimeSession, RoomPeers } from '../core/session';
import type { MeshPeer } from './mesh/peerState';
import { PeerVolumes } from './peerVolumes';

declare module '../core/entries' {
  interface Entries {
    media: {
      /** The media session of a session; absent for none or one made without the calls subsystem. */
      mediaOf(session: RealtimeSession | null): MediaSession | undefined;
    };
  }
}

export interface MediaSession extends RoomPeers {
  /** The microphone track sent to the peers, or null while the microphone is off. */
  readonly mic: MediaStreamTrack | null;
  /** The joined room's peers with a connection. */
  readonly peers: ReadonlyMap<string, MeshPeer>;
  setDeafened(deafened: boolean): void;
  refreshIceServers(servers: RTCIceServer[]): void;
  toggleMic(): Promise<unknown>;
  /** The raw microphone level in dBFS, or null while no microphone is on. */
  microphoneLevel(): number | null;
  pushToTalk(pressed: boolean): void;
  /** Puts new audio settings in force: engine, levellers and every received voice's output. */
  configureAudio(settings: AudioSettings): Promise<void>;
  /** The audio settings in force. */
  audioSettings(): AudioSettings;
  /**
   * Runs another owner's step on the session's peer mesh, in the order asked with the session's
   * own steps: at once on a mesh that is made, else once it is. `make` loads the mesh when no
   * load runs; without it the step is dropped then, as there is no peer to act on. Answers the
   * step's answer, undefined for a dropped step.
   */
  onMesh<T>(step: () => T | Promise<T>, make: boolean): Promise<T | undefined>;
  /** The peer's stored listening volume; 1 when none is stored. */
  peerVolume(peerId: string): number;
  /** Stores the clamped listening volume of a peer and applies it to the peer's voice. */
  setPeerVolume(peerId: string, volume: number): void;
  /** The peer's data channel while it is open; throws CHANNEL_NOT_OPEN otherwise. */
  channel(peerId: string): RTCDataChannel;
  /** One message on the peer's open data channel; throws CHANNEL_NOT_OPEN otherwise. */
  sendData(peerId: string, message: PeerMessage): void;
}

/** What the media session keeps from its start, before its mesh is made; the mesh reads it live. */
export interface MediaKeep {
  /** The ICE servers new connections take. */
  ice: RTCIceServer[];
  deafened: boolean;
  readonly volumes: PeerVolumes;
}

export function newKeep(session: RealtimeSession): MediaKeep {
  return { ice: session.ice, deafened: false, volumes: new PeerVolumes(session.me.id) };
}

const media = new WeakMap<RealtimeSession, MediaSession>();

/** Makes `made` the session's media and hands it the session's room peers. */
export function attachMedia(session: RealtimeSession, made: MediaSession): void {
  media.set(session, made);
  session.attachPeers(made);
}

export function mediaOf(session: RealtimeSession | null): MediaSession | undefined {
  return session ? media.get(session) : undefined;
}

// A session's media until its peer mesh is made. The mesh's code is a chunk of its own: it loads
// with the session's first peer or microphone, or another owner's step that needs it (a share's
// start); the subsystem starts it earlier, with the first room or call. What is asked meanwhile
// runs on the mesh in order once it is made; what needs no mesh (volumes, audio settings,
// deafness, ICE servers) is kept here and handed on.
import { errorText } from '../core/api';
import type { AudioSettings } from '../audio';
import { CHANNEL_NOT_OPEN, type PeerMessage } from '../core/channelRoute';
import type { RealtimeSession } from '../core/session';
import { newKeep, type MediaKeep, type MediaSession } from './media';
import type { MeshPeer } from './mesh/peerState';

export type MeshFactory = (session: RealtimeSession, settings: AudioSettings, keep: MediaKeep) => MediaSession;

const NO_PEERS: ReadonlyMap<string, MeshPeer> = new Map();

interface Job {
  run(mesh: MediaSession): void;
  /** The load failed: a job that answers its caller rejects. */
  fail?(failure: unknown): void;
}

export class DeferredMesh implements MediaSession {
  private mesh: MediaSession | null = null;
  /** The jobs waiting for the mesh while its code loads; null when no load runs. */
  private waiting: Job[] | null = null;
  private settings: AudioSettings;
  private readonly keep: MediaKeep;

  constructor(
    private readonly session: RealtimeSession,
    settings: AudioSettings,
    private readonly loadFactory: () => Promise<MeshFactory>,
  ) {
    this.settings = settings;
    this.keep = newKeep(session);
  }

  get mic(): MediaStreamTrack | null {
    return this.mesh ? this.mesh.mic : null;
  }

  get peers(): ReadonlyMap<string, MeshPeer> {
    return this.mesh ? this.mesh.peers : NO_PEERS;
  }

  /** Queues a job behind the running load, starting one when `start` is set. */
  private enqueue(job: Job, start: boolean): void {
    if (this.waiting) {
      this.waiting.push(job);
      return;
    }
    if (!start) return;
    const waiting: Job[] = [job];
    this.waiting = waiting;
    // The settings as they were when the first job asked; later changes are jobs of their own.
    const settings = this.settings;
    this.loadFactory().then((factory) => {
      let mesh: MediaSession;
      try {
        mesh = factory(this.session, settings, this.keep);
      } catch (failure) {
        this.failed(waiting, failure);
        return;
      }
      // A job that asks again while the queue drains goes to its end, so the order holds.
      while (waiting.length > 0) {
        try {
          waiting.shift()!.run(mesh);
        } catch (failure) {
          // As the session reports a step of its own that fails.
          this.report(failure);
        }
      }
      this.waiting = null;
      this.mesh = mesh;
    }, (failure: unknown) => this.failed(waiting, failure));
  }

  /** No mesh this time: the waiting answers fail, and the next need loads again. */
  private failed(waiting: Job[], failure: unknown): void {
    this.waiting = null;
    for (const job of waiting) job.fail?.(failure);
    this.report(failure);
  }

  private report(failure: unknown): void {
    this.session.emit({ type: 'error', message: errorText(failure) });
  }

  /** Runs on the mesh now, or once it is made; `start` makes it if no load runs. */
  private run(work: (mesh: MediaSession) => void, start: boolean): void {
    if (this.mesh) work(this.mesh);
    else this.enqueue({ run: work }, start);
  }

  /**
   * Whether the session is still in the room, on the socket, it is in now. While the code loads
   * the session may leave, lose its socket or close, and drops its peers then: a peer's job
   * asked before that no longer runs.
   */
  private stillCurrent(): () => boolean {
    const { session } = this;
    const { roomId, ws } = session;
    return () => !session.closed && session.roomId === roomId && session.ws === ws;
  }

  /**
   * Answers the job's result once the mesh is made for it; `start` as for `enqueue`. A job that
   * is dropped (no start and no load running) answers undefined at once.
   */
  private ask<T>(work: (mesh: MediaSession) => Promise<T> | T | undefined, start = true): Promise<T | undefined> {
    if (!start && !this.waiting) return Promise.resolve(undefined);
    return new Promise<T | undefined>((resolve, reject) => {
      this.enqueue({
        run: (mesh) => {
          try {
            Promise.resolve(work(mesh)).then(resolve, reject);
          } catch (failure) {
            reject(failure);
          }
        },
        fail: reject,
      }, start);
    });
  }

  ensurePeer(peerId: string, initiator: boolean): void {
    const current = this.stillCurrent();
    this.run((mesh) => { if (current()) mesh.ensurePeer(peerId, initiator); }, true);
  }

  async handleSignal(from: string, data: unknown): Promise<void> {
    if (this.mesh) return this.mesh.handleSignal(from, data);
    // The mesh takes signals only from the joined room's members: others need no mesh.
    if (this.session.roomId === '' || !this.session.members.has(from)) return;
    const current = this.stillCurrent();
    await this.ask((mesh) => (current() ? mesh.handleSignal(from, data) : undefined));
  }

  toggleMic(): Promise<unknown> {
    if (this.mesh) return this.mesh.toggleMic();
    return this.ask((mesh) => mesh.toggleMic());
  }

  onMesh<T>(step: () => T | Promise<T>, make: boolean): Promise<T | undefined> {
    if (this.mesh) return this.mesh.onMesh(step, make);
    return this.ask(step, make);
  }

  // Without a mesh there is no peer, microphone or received voice: these act only on one that
  // is made or being made.
  dropPeer(peerId: string): void {
    this.run((mesh) => mesh.dropPeer(peerId), false);
  }

  /** Before the mesh is made there is no peer to drop: a peer's job asked earlier no longer runs. */
  dropPeers(): void {
    this.mesh?.dropPeers();
  }

  close(): void {
    this.run((mesh) => mesh.close(), false);
  }

  roundTrips(): Promise<Record<string, number>> {
    return this.mesh ? this.mesh.roundTrips() : Promise.resolve({});
  }

  stopMicrophone(): void {
    this.run((mesh) => mesh.stopMicrophone(), false);
  }

  setDeafened(deafened: boolean): void {
    this.keep.deafened = deafened;
    this.run((mesh) => mesh.setDeafened(deafened), false);
  }

  refreshIceServers(servers: RTCIceServer[]): void {
    this.keep.ice = servers;
    this.run((mesh) => mesh.refreshIceServers(servers), false);
  }

  pushToTalk(pressed: boolean): void {
    this.run((mesh) => mesh.pushToTalk(pressed), false);
  }

  async configureAudio(settings: AudioSettings): Promise<void> {
    if (this.mesh) return this.mesh.configureAudio(settings);
    // Without a microphone the mesh takes new settings at once.
    this.settings = settings;
    if (this.waiting) await this.ask((mesh) => mesh.configureAudio(settings));
  }

  audioSettings(): AudioSettings {
    return this.mesh ? this.mesh.audioSettings() : this.settings;
  }

  peerVolume(peerId: string): number {
    return this.keep.volumes.get(peerId);
  }

  setPeerVolume(peerId: string, volume: number): void {
    if (this.mesh) this.mesh.setPeerVolume(peerId, volume);
    else this.keep.volumes.set(peerId, volume);
  }

  microphoneLevel(): number | null {
    return this.mesh ? this.mesh.microphoneLevel() : null;
  }

  channel(peerId: string): RTCDataChannel {
    if (!this.mesh) throw new Error(CHANNEL_NOT_OPEN);
    return this.mesh.channel(peerId);
  }

  sendData(peerId: string, message: PeerMessage): void {
    if (!this.mesh) throw new Error(CHANNEL_NOT_OPEN);
    this.mesh.sendData(peerId, message);
  }
}


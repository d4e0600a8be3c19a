// The one microphone track the session sends to every peer: turned on and off one toggle at a
// time, stopped from anywhere, and swapped in place when the capture settings change.
import type { AudioSettings } from '../../audio';
import type { RealtimeSession } from '../../core/session';
import type { MeshPeer } from './peerState';
import { routeVoices } from './receivedMedia';

export const SESSION_CHANGED_TEXT = 'Сеанс изменился во время выбора микрофона';

/** The microphone capture graph that produces the sent track. */
export interface AudioEngineHandle {
  readonly stream: MediaStream;
  close(): void;
  /** The input level before the gate, in dBFS. */
  level(): number;
  configure(settings: AudioSettings): void;
  pushToTalk(pressed: boolean): void;
}

/** Builds an engine; `lost` is told when its chosen microphone goes away while captured. */
export type EngineFactory = (settings: AudioSettings, lost: (failure: Error) => void) => Promise<AudioEngineHandle>;

/** The settings a running engine cannot take over: a change needs a new one. */
function needsNewEngine(prev: AudioSettings, next: AudioSettings): boolean {
  return prev.denoiser !== next.denoiser || prev.inputId !== next.inputId
    || prev.noiseSuppression !== next.noiseSuppression || prev.echoCancellation !== next.echoCancellation;
}

function idleAudio(transceiver: RTCRtpTransceiver): boolean {
  const sent = transceiver.sender.track;
  return transceiver.receiver.track.kind === 'audio' && transceiver.currentDirection !== 'stopped'
    && (sent === null || sent.readyState === 'ended');
}

/**
 * Sends the track on the connection. An audio transceiver that sends nothing is taken again,
 * so turning the microphone off and on adds no m-line and the peer's receiver keeps its track;
 * a new one is added only when there is none.
 */
export async function sendMicrophone(pc: RTCPeerConnection, track: MediaStreamTrack, stream: MediaStream): Promise<void> {
  const idle = pc.getTransceivers().find(idleAudio);
  if (!idle) {
    pc.addTrack(track, stream);
    return;
  }
  idle.direction = 'sendrecv';
  idle.sender.setStreams(stream);
  await idle.sender.replaceTrack(track);
}

export class MicrophoneTrack {
  generation = 0;
  /** The sent track and the engine that makes it, while the microphone is on. */
  track: MediaStreamTrack | null = null;
  engine: AudioEngineHandle | null = null;
  private operation: Promise<boolean> | null = null;

  constructor(
    private readonly session: RealtimeSession,
    private readonly peers: Map<string, MeshPeer>,
    private readonly settings: { get(): AudioSettings; set(settings: AudioSettings): void },
    private readonly createEngine: EngineFactory,
  ) {}

  /** One toggle at a time: a call while one runs shares its outcome. */
  toggle(): Promise<boolean> {
    if (this.operation) return this.operation;
    const running = this.toggleMicrophone();
    this.operation = running;
    const clear = () => { if (this.operation === running) this.operation = null; };
    running.then(clear, clear);
    return running;
  }

  private async toggleMicrophone(): Promise<boolean> {
    const { session } = this;
    if (this.track) {
      const mic = this.track;
      for (const peer of this.peers.values()) {
        const sender = peer.pc.getSenders().find((candidate) => candidate.track === mic);
        if (sender) peer.pc.removeTrack(sender);
      }
      this.release();
      return false;
    }
    const generation = this.generation;
    const roomId = session.roomId;
    if (roomId === '') return false;
    const engine = await this.newEngine(this.settings.get());
    const track = engine.stream.getAudioTracks()[0];
    if (session.closed || this.generation !== generation || session.roomId !== roomId || !track) {
      engine.close();
      return false;
    }
    this.engine = engine;
    this.track = track;
    // A connection closed meanwhile (its peer dropped) does not fail the turn-on for the others.
    await Promise.all([...this.peers.values()].map((peer) => sendMicrophone(peer.pc, track, engine.stream).catch(() => undefined)));
    return true;
  }

  /**
   * An engine whose chosen microphone, gone while it sends, stops the microphone: the sound
   * server would send another in its place. The page is told why.
   */
  private async newEngine(settings: AudioSettings): Promise<AudioEngineHandle> {
    let made: AudioEngineHandle | null = null;
    made = await this.createEngine(settings, (failure) => {
      if (made === null || made !== this.engine) return;
      this.stop();
      this.session.emit({ type: 'microphone.lost', message: failure.message });
    });
    return made;
  }

  /** Closes the engine without touching the senders: the session is closing. */
  release(): void {
    this.engine?.close();
    this.engine = null;
    this.track = null;
  }

  /** Stops sending and makes a turn-on that waits for its engine discard it. */
  stop(): void {
    this.generation += 1;
    const mic = this.track;
    if (mic) {
      for (const peer of this.peers.values()) {
        for (const sender of peer.pc.getSenders()) if (sender.track === mic) peer.pc.removeTrack(sender);
      }
    }
    this.release();
  }

  async configure(next: AudioSettings): Promise<void> {
    if (this.track && this.engine && needsNewEngine(this.settings.get(), next)) await this.swap(next);
    for (const peer of this.peers.values()) {
      for (const voice of peer.voices) voice.leveler?.configure(next.autoLevel);
    }
    this.settings.set(next);
    this.engine?.configure(next);
    await routeVoices(this.peers.values(), next.outputId);
  }

  /** Puts a new engine's track on every sender of the old one, without renegotiation. */
  private async swap(next: AudioSettings): Promise<void> {
    const { session } = this;
    const oldTrack = this.track;
    const oldEngine = this.engine;
    const engine = await this.newEngine(next);
    const track = engine.stream.getAudioTracks()[0];
    if (session.closed || this.track !== oldTrack || !track || !oldEngine) {
      engine.close();
      throw new Error(SESSION_CHANGED_TEXT);
    }
    try {
      // The live map: a peer added while this runs is switched too.
      for (const peer of this.peers.values()) {
        const sender = peer.pc.getSenders().find((candidate) => candidate.track === oldTrack);
        if (sender) await sender.replaceTrack(track);
      }
    } catch (failure) {
      for (const peer of this.peers.values()) {
        const sender = peer.pc.getSenders().find((candidate) => candidate.track === track);
        if (sender) await sender.replaceTrack(oldTrack).catch(() => undefined);
      }
      engine.close();
      throw failure;
    }
    oldEngine.close();
    this.engine = engine;
    this.track = track;
  }

  level(): number | null {
    return this.engine ? this.engine.level() : null;
  }

  pushToTalk(pressed: boolean): void {
    this.engine?.pushToTalk(pressed);
  }
}

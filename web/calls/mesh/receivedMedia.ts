// What a peer's received voices become: each plays through its own leveller into an element
// outside the page.
import { errorText } from '../../core/api';
import type { AudioSettings } from '../../core/audioSettings';
import type { SessionEvent } from '../../core/sessionEvents';
import { loadAudio, type AudioModule } from './audioLoader';
import type { MeshPeer, ReceivedVoice } from './peerState';

export interface Listening {
  volume: number;
  deafened: boolean;
  /** The settings in force when the leveller is built. */
  settings(): AudioSettings;
  emit(event: SessionEvent): void;
}

export function releaseVoice(voice: ReceivedVoice): void {
  voice.released = true;
  voice.leveler?.close();
  voice.element.pause();
  voice.element.srcObject = null;
}

/**
 * A track already known (the peer turned its microphone on again on the same transceiver)
 * keeps its element and leveller; a new one first releases the peer's muted tracks, which a
 * peer that adds a transceiver per turn-on leaves behind.
 */
export function receiveVoice(peer: MeshPeer, track: MediaStreamTrack, listening: Listening): void {
  const known = peer.voices.find((voice) => voice.track === track);
  if (known) {
    known.element.play().catch(() => undefined);
    return;
  }
  peer.voices = peer.voices.filter((voice) => {
    const idle = voice.track.muted || voice.track.readyState === 'ended';
    if (idle) releaseVoice(voice);
    return !idle;
  });
  const element = new Audio();
  element.volume = listening.volume;
  element.autoplay = true;
  element.muted = listening.deafened;
  const voice: ReceivedVoice = { track, element, leveler: null, released: false };
  peer.voices.push(voice);
  const stream = new MediaStream([track]);
  track.addEventListener('ended', () => {
    element.pause();
    element.srcObject = null;
  });
  // Without the audio code, or without a leveller, the element plays the track as it comes.
  const start = (audio: AudioModule | null) => {
    if (voice.released || track.readyState === 'ended') return;
    const settings = listening.settings();
    if (audio) {
      audio.setOutputDevice(element, settings.outputId).catch((failure: unknown) => {
        listening.emit({ type: 'error', message: errorText(failure) });
      });
      try {
        voice.leveler = new audio.RemoteVoiceLeveler(stream, settings);
      } catch {
        voice.leveler = null;
      }
    }
    element.srcObject = voice.leveler ? voice.leveler.output : stream;
    element.play().catch(() => undefined);
  };
  loadAudio().then(start, () => start(null));
}

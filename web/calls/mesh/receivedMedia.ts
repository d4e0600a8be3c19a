// What a peer's received voices become: each plays through its own leveller into the page's one
// voice mix, which carries the output device; a voice without a leveller plays in an element of
// its own outside the page.
import { errorText } from '../../core/api';
import type { AudioSettings } from '../../audio';
import type { ToldEvent } from '../../core/session';
import { loadAudio, type AudioModule } from './audioLoader';
import type { MeshPeer, ReceivedVoice } from './peerState';

export interface Listening {
  /** Read when the voice starts to play, so that a change while the audio code loads counts. */
  volume(): number;
  deafened(): boolean;
  /** The settings in force when the leveller is built. */
  settings(): AudioSettings;
  emit(event: ToldEvent): void;
}

/** The voice falls silent; its leveller stays until the voice is released. */
function silence(voice: ReceivedVoice): void {
  voice.mixed?.remove();
  voice.element?.pause();
  if (voice.element) voice.element.srcObject = null;
}

export function releaseVoice(voice: ReceivedVoice): void {
  voice.released = true;
  voice.leveler?.close();
  silence(voice);
}

/** What plays the voice, where its volume and mute are set. */
const playerOf = (voice: ReceivedVoice) => voice.mixed ?? voice.element;

export function setVoiceVolume(voice: ReceivedVoice, volume: number): void {
  const player = playerOf(voice);
  if (player) player.volume = volume;
}

export function setVoiceMuted(voice: ReceivedVoice, muted: boolean): void {
  const player = playerOf(voice);
  if (player) player.muted = muted;
}

/**
 * Sends every voice to the output device: the mix once, then each voice's own element, in the
 * peers' order. The first failure rejects; what comes after it keeps its device.
 */
export async function routeVoices(peers: Iterable<MeshPeer>, outputId: string): Promise<void> {
  const voices = [...peers].flatMap((peer) => peer.voices);
  const mixed = voices.some((voice) => voice.mixed !== null);
  const elements = voices.flatMap((voice) => (voice.element ? [voice.element] : []));
  if (!mixed && elements.length === 0) return;
  const audio = await loadAudio();
  if (mixed) await audio.voiceMix().route(outputId);
  for (const element of elements) await audio.setOutputDevice(element, outputId);
}

/**
 * A track already known (the peer turned its microphone on again on the same transceiver)
 * keeps its leveller and its place; a new one first releases the peer's muted tracks, which a
 * peer that adds a transceiver per turn-on leaves behind.
 */
export function receiveVoice(peer: MeshPeer, track: MediaStreamTrack, listening: Listening): void {
  const known = peer.voices.find((voice) => voice.track === track);
  if (known) {
    known.element?.play().catch(() => undefined);
    return;
  }
  peer.voices = peer.voices.filter((voice) => {
    const idle = voice.track.muted || voice.track.readyState === 'ended';
    if (idle) releaseVoice(voice);
    return !idle;
  });
  const voice: ReceivedVoice = { track, leveler: null, mixed: null, element: null, released: false };
  peer.voices.push(voice);
  const stream = new MediaStream([track]);
  track.addEventListener('ended', () => silence(voice));
  const report = (failure: unknown) => listening.emit({ type: 'error', message: errorText(failure) });
  const start = (audio: AudioModule | null) => {
    if (voice.released || track.readyState === 'ended') return;
    const settings = listening.settings();
    try {
      voice.leveler = audio ? new audio.RemoteVoiceLeveler(stream, settings) : null;
    } catch {
      voice.leveler = null;
    }
    if (audio && voice.leveler) {
      const mix = audio.voiceMix();
      voice.mixed = mix.add(voice.leveler.output, listening.volume(), listening.deafened());
      mix.follow(settings.outputId, report);
      return;
    }
    // Without the audio code, or without a leveller, an element plays the track as it comes.
    const element = new Audio();
    element.volume = listening.volume();
    element.autoplay = true;
    element.muted = listening.deafened();
    voice.element = element;
    audio?.setOutputDevice(element, settings.outputId).catch(report);
    element.srcObject = stream;
    element.play().catch(() => undefined);
  };
  loadAudio().then(start, () => start(null));
}

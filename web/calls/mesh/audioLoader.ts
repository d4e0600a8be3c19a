// The voice code (microphone engine, suppressors, leveller) loads with the first voice or
// microphone of a session, so it stays out of the page's first script.
import { loadVoiceEngine, type VoiceEngine } from '../../audio';
import { lazyPart } from '../../core/lazyPart';

export type AudioModule = VoiceEngine;

const voiceCode = lazyPart(loadVoiceEngine);

/** A failed load is tried again by the next caller. */
export function loadAudio(): Promise<AudioModule> {
  return voiceCode.load();
}

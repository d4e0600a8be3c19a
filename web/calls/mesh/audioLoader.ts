// The voice code (microphone engine, suppressors, leveller) loads with the first voice or
// microphone of a session, so it stays out of the page's first script.
import { loadVoiceEngine, type VoiceEngine } from '../../audio';

export type AudioModule = VoiceEngine;

let loading: Promise<AudioModule> | null = null;

/** A failed load is tried again by the next caller. */
export function loadAudio(): Promise<AudioModule> {
  loading ??= loadVoiceEngine().catch((failure: unknown) => {
    loading = null;
    throw failure;
  });
  return loading;
}

// The page's one audio context for the call tones and the levellers of received voices: every
// context runs its own output stream on the audio threads, so they share one.

let shared: AudioContext | null = null;

/** The page's context, made on first use. */
export function sharedAudioContext(): AudioContext {
  shared ??= new AudioContext({ latencyHint: 'interactive' });
  return shared;
}

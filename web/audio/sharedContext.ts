// The page's one audio context, at 48 kHz for the microphone engines and their suppressors: the
// call tones, the engines and the levellers and mix of received voices all build on it, since
// every context runs an output stream of its own on the audio threads.

let shared: AudioContext | null = null;

/** The page's context, made on first use. */
export function sharedAudioContext(): AudioContext {
  shared ??= new AudioContext({ latencyHint: 'interactive', sampleRate: 48_000 });
  return shared;
}

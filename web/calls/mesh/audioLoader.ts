// The audio subsystem's code (microphone engine, suppressors, leveller) loads with the first
// voice or microphone of a session, so it stays out of the page's first script.
export type AudioModule = typeof import('../../audio');

let loading: Promise<AudioModule> | null = null;

/** A failed load is tried again by the next caller. */
export function loadAudio(): Promise<AudioModule> {
  loading ??= import('../../audio').catch((failure: unknown) => {
    loading = null;
    throw failure;
  });
  return loading;
}

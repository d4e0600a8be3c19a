// The code behind a voice: the microphone engine, the suppressors, and the leveller and mix of
// received voices. It loads with a session's first voice or microphone, apart from the first script.
export {
  MicrophoneEngine, captureConstraints, suppressorKind,
  type EngineOptions, type MicrophoneSettings,
} from './microphoneEngine';
export { createDenoiser, type SuppressorHandle } from './denoiser';
export { RemoteVoiceLeveler } from './remoteVoiceLeveler';
export { voiceMix } from './voiceMix';
export { setOutputDevice } from './outputDevice';

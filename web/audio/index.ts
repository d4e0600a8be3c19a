// The audio subsystem: the microphone engine with its voice gate, the noise suppressor factory,
// the leveller of received voices, output routing and the call tones.
export {
  MicrophoneEngine, captureConstraints, suppressorKind,
  type EngineOptions, type MicrophoneSettings,
} from './microphoneEngine';
export { createDenoiser, type SuppressorHandle } from './denoiser';
export { RemoteVoiceLeveler } from './remoteVoiceLeveler';
export { setOutputDevice, NO_OUTPUT_CHOICE_TEXT } from './outputDevice';
export { playTone, primeTones } from './tones';

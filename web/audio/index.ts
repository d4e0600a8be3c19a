// The audio subsystem: the microphone engine with its voice gate, the noise suppressor factory,
// the leveller of received voices, output routing, the call tones and the audio settings.
import type { Subsystem } from '../core/registry';
import { patchSlice } from '../core/store';
import { applyAudioSettings } from './applySettings';
import { AudioSettingsForm } from './AudioSettingsForm';
import { loadAudioSettings } from './storedSettings';
import { installTonePriming } from './tonePriming';

export {
  MicrophoneEngine, captureConstraints, suppressorKind,
  type EngineOptions, type MicrophoneSettings,
} from './microphoneEngine';
export { createDenoiser, type SuppressorHandle } from './denoiser';
export { RemoteVoiceLeveler } from './remoteVoiceLeveler';
export { setOutputDevice, NO_OUTPUT_CHOICE_TEXT } from './outputDevice';
export { playTone, primeTones } from './tones';
export { loadAudioSettings } from './storedSettings';

let started = false;

export const audio: Subsystem = {
  name: 'audio',
  mounts: { audioSettings: AudioSettingsForm },
  entries: { audio: { applyAudioSettings } },
  // Runs before the first session is made, which starts its own copy from this record.
  async startUp() {
    if (started) return;
    started = true;
    patchSlice('settings', { audio: loadAudioSettings() });
    installTonePriming();
  },
};

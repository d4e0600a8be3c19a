// The audio subsystem: the microphone engine with its voice gate, the noise suppressor factory,
// the leveller of received voices, output routing, the call tones and the audio settings.
import './audioSettings.css';
import type { Subsystem } from '../core/registry';
import { patchSlice } from '../core/store';
import { lazyComponent } from '../core/lazyComponent';
import { bindAndroidOutput } from './androidOutput';
import { audioSlice } from './audioSettings';
import { loadAudioSettings } from './storedSettings';
import { installTonePriming } from './tonePriming';

export { defaultAudioSettings, type AudioSettings } from './audioSettings';
export type { RemoteVoiceLeveler } from './remoteVoiceLeveler';
export type { MixedVoice } from './voiceMix';
export type VoiceEngine = typeof import('./voiceEngine');

export function loadVoiceEngine(): Promise<VoiceEngine> {
  return import('./voiceEngine');
}
export { playTone, primeTones } from './tones';
export { loadAudioSettings } from './storedSettings';

let started = false;

export const audio: Subsystem = {
  name: 'audio',
  slices: [audioSlice],
  regions: { settingsTop: lazyComponent(async () => (await import('./AudioSettingsSection')).AudioSettingsSection) },
  // Runs before the first session is made, which starts its own copy from this record.
  async startUp() {
    if (started) return;
    started = true;
    patchSlice('audio', { settings: loadAudioSettings() });
    installTonePriming();
    bindAndroidOutput();
  },
};

// The audio subsystem: the microphone engine with its voice gate, the noise suppressor factory,
// the leveller of received voices, output routing, the call tones and the audio settings.
import type { AudioSettings } from '../core/audioSettings';
import type { Subsystem } from '../core/registry';
import { patchSlice } from '../core/store';
import { applyAudioSettings } from './applySettings';
import { lazyComponent } from '../core/lazyComponent';
import { loadAudioSettings } from './storedSettings';
import { installTonePriming } from './tonePriming';

export type { RemoteVoiceLeveler } from './remoteVoiceLeveler';
export type { MixedVoice } from './voiceMix';
export type VoiceEngine = typeof import('./voiceEngine');

export function loadVoiceEngine(): Promise<VoiceEngine> {
  return import('./voiceEngine');
}
export { setOutputDevice, NO_OUTPUT_CHOICE_TEXT } from './outputDevice';
export { playTone, primeTones } from './tones';
export { loadAudioSettings } from './storedSettings';

declare module '../core/entries' {
  interface Entries {
    audio: {
      /** Applies and stores edited audio settings; rejects with a text the section shows. */
      applyAudioSettings(settings: AudioSettings): Promise<void>;
    };
  }
}

let started = false;

export const audio: Subsystem = {
  name: 'audio',
  mounts: { audioSettings: lazyComponent(async () => (await import('./AudioSettingsForm')).AudioSettingsForm) },
  entries: { audio: { applyAudioSettings } },
  // Runs before the first session is made, which starts its own copy from this record.
  async startUp() {
    if (started) return;
    started = true;
    patchSlice('settings', { audio: loadAudioSettings() });
    installTonePriming();
  },
};

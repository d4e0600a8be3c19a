// The user's audio choices, a record that several subsystems read. The audio subsystem loads
// the stored record and is its only writer; until it does, the page holds the defaults.
import type { SliceSpec } from '../core/store';

/**
 * How a chosen device is found again under another id: its label, and its place (from 0) among
 * the listed devices of its kind that carry that label.
 */
export interface DeviceMark {
  label: string;
  nth: number;
}

export interface AudioSettings {
  /** The noise suppressor: "off", "basic", "rnnoise" or "deepfilter". */
  denoiser: string;
  autoLevel: boolean;
  inputId: string;
  outputId: string;
  /** How the voice gate opens: "open", "vad" or "ptt". */
  mode: string;
  thresholdDb: number;
  noiseSuppression: boolean;
  echoCancellation: boolean;
  pttKey: string;
  /** The chosen microphone's and output's marks; none for the default or a device without a label. */
  inputMark?: DeviceMark;
  outputMark?: DeviceMark;
}

export function defaultAudioSettings(): AudioSettings {
  return {
    denoiser: 'basic', autoLevel: true, inputId: '', outputId: '', mode: 'open', thresholdDb: -42,
    noiseSuppression: true, echoCancellation: true, pttKey: 'F8',
  };
}

export interface AudioSlice {
  /** The record in force. */
  settings: AudioSettings;
}

declare module '../core/store' {
  interface SubsystemSlices {
    audio: AudioSlice;
  }
}

export const audioSlice: SliceSpec<'audio'> = {
  key: 'audio',
  initial: () => ({ settings: defaultAudioSettings() }),
  keepOnSignOut: true,
};

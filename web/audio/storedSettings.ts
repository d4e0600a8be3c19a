// The stored audio record: read back into a valid `AudioSettings` whatever the storage holds, and
// written (this module alone touches its key).
import { defaultAudioSettings, type AudioSettings, type DeviceMark } from './audioSettings';

export const AUDIO_KEY = 'quorvane.audio';

const MODES = ['open', 'vad', 'ptt'];
const DENOISERS = ['off', 'basic', 'rnnoise', 'deepfilter'];

function storedObject(text: string): Record<string, unknown> {
  const value: unknown = JSON.parse(text);
  if (value === null) throw new Error('null record');
  return typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function isMark(value: unknown): value is DeviceMark {
  const mark = value as Partial<DeviceMark> | null;
  return typeof mark === 'object' && mark !== null && typeof mark.label === 'string'
    && Number.isInteger(mark.nth) && (mark.nth ?? -1) >= 0;
}

/** The stored record over the defaults; fields beyond the known ones are kept for the next write. */
export function loadAudioSettings(): AudioSettings {
  const defaults = defaultAudioSettings();
  try {
    const stored = storedObject(localStorage.getItem(AUDIO_KEY) ?? '{}');
    const record = { ...defaults, ...stored } as Record<string, unknown> & AudioSettings;
    if (!MODES.includes(record.mode)) record.mode = 'open';
    if (!stored.denoiser || !DENOISERS.includes(record.denoiser)) {
      record.denoiser = record.noiseSuppression ? 'basic' : 'off';
    }
    record.noiseSuppression = record.denoiser === 'basic';
    const threshold = Number(record.thresholdDb);
    record.thresholdDb = Math.min(-15, Math.max(-65, Number.isNaN(threshold) || threshold === 0 ? -42 : threshold));
    // A wrong-typed field would fail later far from here (a numeric key breaks every apply and
    // the hotkeys' save), so it takes its default.
    for (const key of ['autoLevel', 'echoCancellation'] as const) {
      if (typeof record[key] !== 'boolean') record[key] = defaults[key];
    }
    for (const key of ['inputId', 'outputId', 'pttKey'] as const) {
      if (typeof record[key] !== 'string') record[key] = defaults[key];
    }
    if ('inputMark' in record && !isMark(record.inputMark)) delete record.inputMark;
    if ('outputMark' in record && !isMark(record.outputMark)) delete record.outputMark;
    return record;
  } catch {
    return defaults;
  }
}

/** Keeps the record for the next start; raises when storage refuses it. */
export function storeAudioSettings(settings: AudioSettings): void {
  localStorage.setItem(AUDIO_KEY, JSON.stringify(settings));
}

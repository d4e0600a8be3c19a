import { beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultAudioSettings } from './audioSettings';
import { AUDIO_KEY, loadAudioSettings } from './storedSettings';

beforeEach(() => localStorage.clear());

const loaded = (stored: string | null) => {
  if (stored !== null) localStorage.setItem(AUDIO_KEY, stored);
  return loadAudioSettings();
};

describe('loadAudioSettings', () => {
  it.each([
    ['nothing stored', null, {}],
    ['an older record with only noiseSuppression false', '{"noiseSuppression":false}', { denoiser: 'off', noiseSuppression: false }],
    ['an empty object', '{}', { denoiser: 'basic', noiseSuppression: true }],
    ['only noiseSuppression true', '{"noiseSuppression":true}', { denoiser: 'basic', noiseSuppression: true }],
    ['rnnoise over noiseSuppression true', '{"denoiser":"rnnoise","noiseSuppression":true}', { denoiser: 'rnnoise', noiseSuppression: false }],
    ['basic over noiseSuppression false', '{"denoiser":"basic","noiseSuppression":false}', { denoiser: 'basic', noiseSuppression: true }],
    ['an unknown denoiser with noiseSuppression false', '{"denoiser":"loud","noiseSuppression":false}', { denoiser: 'off', noiseSuppression: false }],
    ['an empty denoiser with a true-like noiseSuppression', '{"denoiser":"","noiseSuppression":1}', { denoiser: 'basic', noiseSuppression: true }],
    ['an unknown mode', '{"mode":"always"}', { mode: 'open' }],
    ['a known mode', '{"mode":"ptt"}', { mode: 'ptt' }],
    ['threshold -80', '{"thresholdDb":-80}', { thresholdDb: -65 }],
    ['threshold -5', '{"thresholdDb":-5}', { thresholdDb: -15 }],
    ['threshold as numeric text', '{"thresholdDb":"-30"}', { thresholdDb: -30 }],
    ['threshold 0', '{"thresholdDb":0}', { thresholdDb: -42 }],
    ['threshold as other text', '{"thresholdDb":"loud"}', { thresholdDb: -42 }],
    ['a fractional threshold', '{"thresholdDb":-42.5}', { thresholdDb: -42.5 }],
    ['text that is no JSON', '{mode:', {}],
    ['the JSON value null', 'null', {}],
    ['a JSON array', '["vad"]', {}],
    ['a JSON number', '7', {}],
    ['a stored key with a leading space', '{"pttKey":" F8"}', { pttKey: ' F8' }],
  ])('%s', (_name, stored, expected) => {
    expect(loaded(stored)).toEqual({ ...defaultAudioSettings(), ...expected });
  });

  it.each([
    ['autoLevel', '"yes"'], ['echoCancellation', '0'], ['inputId', '5'], ['outputId', 'null'], ['pttKey', '118'],
    ['pttKey', '{"key":"F8"}'],
  ])('a wrong-typed %s (%s) takes its default', (field, value) => {
    expect(loaded(`{"${field}":${value}}`)).toEqual(defaultAudioSettings());
  });

  it.each([
    ['inputMark', '"USB"'], ['inputMark', 'null'], ['inputMark', '{"label":3,"nth":0}'],
    ['outputMark', '{"label":"USB","nth":-1}'], ['outputMark', '{"label":"USB","nth":1.5}'], ['outputMark', '{"label":"USB"}'],
  ])('a malformed %s (%s) is dropped', (field, value) => {
    expect(Object.keys(loaded(`{"inputId":"mic","${field}":${value}}`))).not.toContain(field);
  });

  it('keeps the right-typed stored fields, the devices\' marks and any field beyond the record', () => {
    const record = loaded('{"autoLevel":false,"echoCancellation":false,"inputId":"mic","outputId":"out","pttKey":"Control+Shift+V","avatarHue":7,'
      + '"inputMark":{"label":"Null Input","nth":1},"outputMark":{"label":"Наушники","nth":0}}');
    expect(record).toStrictEqual({
      ...defaultAudioSettings(), autoLevel: false, echoCancellation: false, inputId: 'mic', outputId: 'out',
      pttKey: 'Control+Shift+V', avatarHue: 7, inputMark: { label: 'Null Input', nth: 1 }, outputMark: { label: 'Наушники', nth: 0 },
    });
  });

  it('storage that cannot be read gives the defaults, and the loader never writes', () => {
    const getItem = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => { throw new Error('denied'); });
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    expect(loadAudioSettings()).toEqual(defaultAudioSettings());
    expect(setItem).not.toHaveBeenCalled();
    getItem.mockRestore();
    setItem.mockRestore();
  });

  it('answers a new record on every call', () => {
    const first = loadAudioSettings();
    first.mode = 'vad';
    expect(loadAudioSettings().mode).toBe('open');
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { NO_OUTPUT_CHOICE_TEXT, setOutputDevice } from './outputDevice';
import { device, installDevices } from '../testing/mediaDevices';
import { plugAudioSettings } from '../testing/store';

plugAudioSettings();

afterEach(() => { vi.unstubAllGlobals(); });

function element(sink?: (id: string) => Promise<void>): HTMLMediaElement {
  return (sink ? { setSinkId: sink } : {}) as unknown as HTMLMediaElement;
}

describe('setOutputDevice', () => {
  it.each([
    ['an Android id with output choice', 'android:7', true],
    ['an Android id without output choice', 'android:7', false],
  ])('leaves %s alone', async (_name, id, withSink) => {
    const sink = vi.fn(() => Promise.resolve());
    await setOutputDevice(element(withSink ? sink : undefined), id);
    expect(sink).not.toHaveBeenCalled();
  });

  it.each(['', 'speaker-2'])('selects %j where the element can choose', async (id) => {
    installDevices([device('audiooutput', 'speaker-2', 'Колонки')]);
    const sink = vi.fn(() => Promise.resolve());
    await setOutputDevice(element(sink), id);
    expect(sink).toHaveBeenCalledWith(id);
  });

  it('passes the platform refusal of a listed device on', async () => {
    installDevices([device('audiooutput', 'speaker-2', 'Колонки')]);
    const refusal = new DOMException('Permission denied', 'NotAllowedError');
    await expect(setOutputDevice(element(() => Promise.reject(refusal)), 'speaker-2')).rejects.toBe(refusal);
  });

  it('without output choice keeps the default and refuses any other id', async () => {
    await expect(setOutputDevice(element(), '')).resolves.toBeUndefined();
    await expect(setOutputDevice(element(), 'speaker-2')).rejects.toThrow(NO_OUTPUT_CHOICE_TEXT);
  });
});

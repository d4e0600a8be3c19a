import { describe, expect, it, vi } from 'vitest';
import { NO_OUTPUT_CHOICE_TEXT, setOutputDevice } from './outputDevice';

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
    const sink = vi.fn(() => Promise.resolve());
    await setOutputDevice(element(sink), id);
    expect(sink).toHaveBeenCalledWith(id);
  });

  it('passes the platform refusal on', async () => {
    const refusal = new Error('NotFoundError: Requested device not found');
    await expect(setOutputDevice(element(() => Promise.reject(refusal)), 'gone')).rejects.toBe(refusal);
  });

  it('without output choice keeps the default and refuses any other id', async () => {
    await expect(setOutputDevice(element(), '')).resolves.toBeUndefined();
    await expect(setOutputDevice(element(), 'speaker-2')).rejects.toThrow(NO_OUTPUT_CHOICE_TEXT);
  });
});

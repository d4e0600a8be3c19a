import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEVICE_READ_MS, onDeviceChange } from './deviceChanges';
import { installDevices } from '../testing/mediaDevices';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('onDeviceChange', () => {
  // Chromium 102 on Linux tells a sound server's changes only when the page reads the list.
  it('reads the list every second while anyone listens, tells each listener of a change, and stops with the last', () => {
    vi.useFakeTimers();
    const { system, enumerateDevices } = installDevices([]);
    const [first, second] = [vi.fn(), vi.fn()];
    const stopFirst = onDeviceChange(first);
    const stopSecond = onDeviceChange(second);
    vi.advanceTimersByTime(DEVICE_READ_MS * 3);
    expect(enumerateDevices).toHaveBeenCalledTimes(3);
    system.changed();
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([1, 1]);
    stopFirst();
    stopFirst();
    system.changed();
    vi.advanceTimersByTime(DEVICE_READ_MS);
    expect([first.mock.calls.length, second.mock.calls.length, enumerateDevices.mock.calls.length]).toEqual([1, 2, 4]);
    stopSecond();
    vi.advanceTimersByTime(DEVICE_READ_MS * 3);
    expect(enumerateDevices).toHaveBeenCalledTimes(4);
  });
});

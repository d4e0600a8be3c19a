import { act, renderHook } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { useToastTimer } from './activity';

function useToast() {
  const [toast, setToast] = useState('');
  useToastTimer(toast, setToast);
  return { toast, setToast };
}

beforeEach(() => { vi.useFakeTimers(); });
afterEach(() => { vi.useRealTimers(); });

it.each([
  // [what happens, steps of (ms to wait, text to set), the text expected at each later time]
  ['a toast goes after 5,000 ms', [[0, 'a']], [[4_999, 'a'], [1, '']]],
  ['a second text gets its full 5,000 ms', [[0, 'a'], [3_000, 'b']], [[4_999, 'b'], [1, '']]],
  ['the same text again does not extend it', [[0, 'a'], [3_000, 'a']], [[1_999, 'a'], [1, '']]],
  ['a click that clears it cancels the timer', [[0, 'a'], [1_000, ''], [0, 'c']], [[4_999, 'c'], [1, '']]],
] as const)('%s', (_name, steps, checks) => {
  const { result } = renderHook(useToast);
  for (const [wait, text] of steps) {
    act(() => { vi.advanceTimersByTime(wait); });
    act(() => result.current.setToast(text));
  }
  for (const [wait, text] of checks) {
    act(() => { vi.advanceTimersByTime(wait); });
    expect(result.current.toast).toBe(text);
  }
});

import { afterEach, expect, it, vi } from 'vitest';
import { whenIdle } from './whenIdle';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

it('waits for the idle callback where the engine has one', () => {
  const idle: (() => void)[] = [];
  vi.stubGlobal('requestIdleCallback', (callback: () => void) => idle.push(callback));
  const step = vi.fn();
  whenIdle(step);
  expect(step).not.toHaveBeenCalled();
  idle[0]!();
  expect(step).toHaveBeenCalledTimes(1);
});

it('without idle callbacks runs after the current task instead of throwing', () => {
  vi.stubGlobal('requestIdleCallback', undefined);
  vi.useFakeTimers();
  const step = vi.fn();
  whenIdle(step);
  expect(step).not.toHaveBeenCalled();
  vi.runAllTimers();
  expect(step).toHaveBeenCalledTimes(1);
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetUpdateCheck } from './updateCheck';
import { LAST_CHECK_KEY, SCHEDULE_KEY } from './updateRules';
import { UPDATE_SCHEDULE_EVENT as SCHEDULE_EVENT } from './windowEvents';
import { resetUpdateScheduler, startUpdateScheduler } from './updateScheduler';
import { setUpdateState } from './updateState';
import { registerSubsystem } from '../core/registry';
import { resetStore } from '../core/store';
import { desktopSlice } from './desktopSlice';
import { installHost, type StandInHost } from '../testing/hostBridge';

const NOW = Date.UTC(2026, 0, 1);
let bridge: StandInHost;
let stop: () => void = () => undefined;
let unplug: () => void;

const checks = () => bridge.named('plugin:updater|check').length;
// Each check stores its end time; the tests set the time afterwards to steer the due test.
const settle = async () => {
  await vi.advanceTimersByTimeAsync(0);
};

beforeEach(() => {
  // Fake timers drive the 30 s due test and the clock it compares; checks end in a few microtasks.
  vi.useFakeTimers({ now: NOW });
  unplug = registerSubsystem({ name: 'desktop-slice', slices: [desktopSlice] });
  bridge = installHost();
});

afterEach(() => {
  stop();
  bridge.remove();
  resetUpdateScheduler();
  resetUpdateCheck();
  unplug();
  resetStore();
  localStorage.clear();
  vi.useRealTimers();
});

describe('the update scheduler', () => {
  it('checks once at start-up per page, whatever the schedule', async () => {
    localStorage.setItem(SCHEDULE_KEY, 'startup');
    stop = startUpdateScheduler(true, 'windows');
    await settle();
    stop();
    stop = startUpdateScheduler(true, 'linux');
    await settle();
    expect(checks()).toBe(1);
  });

  it.each([
    [false, 'windows'],
    [true, 'unknown'],
    [true, 'web'],
  ])('starts nothing with shell %s on %s', async (shell, platform) => {
    stop = startUpdateScheduler(shell, platform);
    await vi.advanceTimersByTimeAsync(120_000);
    window.dispatchEvent(new Event('online'));
    await settle();
    expect(bridge.calls).toEqual([]);
  });

  it('runs the due test every 30,000 ms', async () => {
    localStorage.setItem(SCHEDULE_KEY, 'hourly');
    stop = startUpdateScheduler(true, 'windows');
    await settle();
    localStorage.setItem(LAST_CHECK_KEY, String(NOW - 3_600_000 + 60_000));
    await vi.advanceTimersByTimeAsync(30_000);
    expect(checks()).toBe(1);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(checks()).toBe(2);
  });

  it.each([
    ['no stored time', null, 2],
    ['a text that is no number', 'soon', 1],
  ])('with %s the first due test checks: %s', async (_case, stored, count) => {
    localStorage.setItem(SCHEDULE_KEY, 'daily');
    bridge.answers['plugin:updater|check'] = () => {
      if (stored === null) localStorage.removeItem(LAST_CHECK_KEY);
      else localStorage.setItem(LAST_CHECK_KEY, stored);
      return null;
    };
    stop = startUpdateScheduler(true, 'windows');
    await settle();
    if (stored === null) localStorage.removeItem(LAST_CHECK_KEY);
    else localStorage.setItem(LAST_CHECK_KEY, stored);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(checks()).toBe(count);
  });

  it('checks at once when the window comes online after an error, else runs the due test', async () => {
    localStorage.setItem(SCHEDULE_KEY, 'weekly');
    stop = startUpdateScheduler(true, 'windows');
    await settle();
    window.dispatchEvent(new Event('online'));
    await settle();
    expect(checks()).toBe(1);
    setUpdateState({ phase: 'error', message: 'offline' });
    window.dispatchEvent(new Event('online'));
    await settle();
    expect(checks()).toBe(2);
  });

  it('runs the due test when a schedule is picked', async () => {
    localStorage.setItem(SCHEDULE_KEY, 'startup');
    stop = startUpdateScheduler(true, 'windows');
    await settle();
    localStorage.setItem(SCHEDULE_KEY, 'hourly');
    localStorage.setItem(LAST_CHECK_KEY, String(NOW - 3_600_000));
    window.dispatchEvent(new Event(SCHEDULE_EVENT));
    await settle();
    expect(checks()).toBe(2);
  });

  it('stops its timer and listeners', async () => {
    stop = startUpdateScheduler(true, 'windows');
    await settle();
    stop();
    localStorage.removeItem(LAST_CHECK_KEY);
    setUpdateState({ phase: 'error', message: 'offline' });
    await vi.advanceTimersByTimeAsync(60_000);
    window.dispatchEvent(new Event('online'));
    window.dispatchEvent(new Event(SCHEDULE_EVENT));
    await settle();
    expect(checks()).toBe(1);
  });
});

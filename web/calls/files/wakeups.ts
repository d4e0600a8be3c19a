// Waits that wake on events instead of polling: a hidden window's page runs its timers about
// once a second, so a polled 25 ms step would take a second there. Only the deadline is a timer.
export interface Wakeups {
  /** Lets every wait look at its condition again. */
  wake(): void;
  /**
   * Resolves once `ready` holds. Otherwise `broken` may name a failure, and past `limitMs`
   * (by the clock, so a late timer does not stretch it) the wait fails with `timeout`.
   */
  until(ready: () => boolean, broken: () => string | null, limitMs: number, timeout: string): Promise<void>;
}

export function createWakeups(): Wakeups {
  const sleepers = new Set<() => void>();
  const wake = (): void => {
    for (const look of Array.from(sleepers)) look();
  };

  const until: Wakeups['until'] = (ready, broken, limitMs, timeout) => {
    const deadline = performance.now() + limitMs;
    let expired = false;
    return new Promise<void>((resolve, reject) => {
      const look = (): void => {
        const failure = ready() ? null : broken() ?? (expired || performance.now() >= deadline ? timeout : undefined);
        if (failure === undefined) return;
        sleepers.delete(look);
        clearTimeout(timer);
        if (failure === null) resolve();
        else reject(new Error(failure));
      };
      sleepers.add(look);
      const timer = setTimeout(() => { expired = true; look(); }, limitMs);
      look();
    });
  };
  return { wake, until };
}

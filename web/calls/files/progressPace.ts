// How often the view hears of a transfer's progress: at most once an interval per transfer, the
// latest percentage kept for the end of the interval, so a stalled transfer still shows where it
// stands; an end cancels what waits, so no late percentage follows it.
export const PROGRESS_MS = 100;

export interface ProgressPace {
  /** Runs `show` now, or at the end of the key's interval in place of any step waiting there. */
  show(key: string, show: () => void): void;
  cancel(key: string): void;
}

export function createProgressPace(now: () => number = () => performance.now()): ProgressPace {
  const paces = new Map<string, { at: number; waiting: (() => void) | null; timer: ReturnType<typeof setTimeout> | null }>();
  return {
    show(key, show) {
      const pace = paces.get(key);
      const since = pace ? now() - pace.at : Infinity;
      if (since >= PROGRESS_MS) {
        if (pace?.timer) clearTimeout(pace.timer);
        paces.set(key, { at: now(), waiting: null, timer: null });
        show();
        return;
      }
      pace!.waiting = show;
      pace!.timer ??= setTimeout(() => {
        const latest = pace!.waiting;
        paces.set(key, { at: now(), waiting: null, timer: null });
        latest?.();
      }, PROGRESS_MS - since);
    },
    cancel(key) {
      const pace = paces.get(key);
      if (pace?.timer) clearTimeout(pace.timer);
      paces.delete(key);
    },
  };
}

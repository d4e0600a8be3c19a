// Waits for an event in a Vitest case, with a deadline sized for a busy 2-core machine rather
// than the libraries' 1 s defaults. Behaviour deadlines run on fake clocks and are not these.
import { vi } from 'vitest';

export const EVENT_WAIT_MS = 60_000;

/** Retries `check` until it passes, as `vi.waitFor` does, within the suite's deadline. */
export function eventually<T>(check: () => T | Promise<T>): Promise<T> {
  return vi.waitFor(check, { timeout: EVENT_WAIT_MS });
}

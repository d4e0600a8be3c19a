import { EVENT_WAIT_MS } from './eventually';

/**
 * Turns the event loop until `done` holds, within the suite's deadline on the real clock
 * (compiling a build takes an unknown number of turns, more on a busy machine).
 */
export async function until(done: () => boolean, step?: () => Promise<unknown>): Promise<void> {
  const end = process.hrtime.bigint() + BigInt(EVENT_WAIT_MS) * 1_000_000n;
  while (!done() && process.hrtime.bigint() < end) {
    await new Promise((resolve) => setImmediate(resolve));
    await step?.();
  }
  if (!done()) throw new Error('the scope never got there');
}

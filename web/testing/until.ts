/** Turns the event loop until `done` holds (compiling a build takes an unknown number of turns). */
export async function until(done: () => boolean, step?: () => Promise<unknown>, turns = 5000): Promise<void> {
  for (let i = 0; i < turns && !done(); i++) {
    await new Promise((resolve) => setImmediate(resolve));
    await step?.();
  }
  if (!done()) throw new Error('the scope never got there');
}

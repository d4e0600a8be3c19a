/** Runs `step` once the page is idle; where the engine has no idle callbacks (Safari), after the current task. */
export function whenIdle(step: () => void): void {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(() => step());
  else setTimeout(step, 0);
}

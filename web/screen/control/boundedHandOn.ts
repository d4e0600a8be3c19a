// Hands items on in order with at most `outstanding` unanswered; up to `waiting` more wait their
// turn, and later ones are dropped. A send not settled within `answerMs` stops counting: the
// host may never answer it, and the items after it must not wait for good.

export interface BoundedHandOn<T> {
  push(item: T): void;
  /** Forgets the items not yet handed on; those handed on still get their answers. */
  drop(): void;
}

/** The outcome of `send` is the caller's. */
export function boundedHandOn<T>(
  send: (item: T) => Promise<unknown>, outstanding: number, waiting: number, answerMs: number,
): BoundedHandOn<T> {
  let queue: T[] = [];
  let unanswered = 0;
  const next = (): void => {
    while (unanswered < outstanding && queue.length > 0) {
      const item = queue.shift() as T;
      unanswered += 1;
      let counted = true;
      const answered = () => {
        if (!counted) return;
        counted = false;
        clearTimeout(timer);
        unanswered -= 1;
        next();
      };
      const timer = setTimeout(answered, answerMs);
      send(item).then(answered, answered);
    }
  };
  return {
    push(item) {
      if (queue.length >= waiting) return;
      queue.push(item);
      next();
    },
    drop() {
      queue = [];
    },
  };
}

// Keeps one binding built from a part of the page's state: built at once, released and built
// anew whenever that part changes, so each binding sees only its own values.
import { appStore, type AppState } from './store';

export function keepBinding<T extends unknown[]>(
  select: (state: AppState) => T,
  build: (...values: T) => () => void,
): () => void {
  let values = select(appStore.getState());
  let release = build(...values);
  const stop = appStore.subscribe(() => {
    const next = select(appStore.getState());
    if (next.length === values.length && next.every((value, i) => Object.is(value, values[i]))) return;
    values = next;
    release();
    release = build(...values);
  });
  return () => {
    stop();
    release();
  };
}

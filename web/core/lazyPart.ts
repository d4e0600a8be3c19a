// Code a subsystem loads the first time it is needed (a chunk of its own), once per page.
import { createElement, useEffect, useSyncExternalStore, type ComponentType } from 'react';
import { useAppState, type AppState } from './store';

export interface LazyPart<T> {
  /** The module once it is in, else null. */
  readonly loaded: T | null;
  /** Starts the load, or answers the running one; a failed load is tried again by the next call. */
  load(): Promise<T>;
  /** Calls the listener once the module is in. */
  subscribe(listener: () => void): () => void;
}

export function lazyPart<T>(importer: () => Promise<T>): LazyPart<T> {
  let loaded: T | null = null;
  let loading: Promise<T> | null = null;
  const listeners = new Set<() => void>();
  return {
    get loaded() { return loaded; },
    load() {
      loading ??= importer().then((module) => {
        loaded = module;
        for (const listener of Array.from(listeners)) listener();
        return module;
      }, (failure: unknown) => {
        loading = null;
        throw failure;
      });
      return loading;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/**
 * A component of the part: nothing until the part is in (whatever loaded it), then the part's
 * own component, mounted from then on. While `needed` holds of the state, it loads the part.
 */
export function partComponent<T>(
  part: LazyPart<T>, pick: (module: T) => ComponentType, needed: (state: AppState) => boolean = () => false,
): ComponentType {
  return function PartComponent() {
    const module = useSyncExternalStore(part.subscribe, () => part.loaded);
    const wanted = useAppState(needed);
    useEffect(() => {
      if (wanted && module === null) part.load().catch(() => undefined);
    }, [wanted, module]);
    return module === null ? null : createElement(pick(module));
  };
}

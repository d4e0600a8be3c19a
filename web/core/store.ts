// The page's one store: a state object made of named slices. Core slices are declared in
// state.ts; a subsystem adds its own by augmenting `SubsystemSlices` and registering the
// slice's initial value. Actions read `appStore.getState()` afresh after every wait.
import { useSyncExternalStore } from 'react';
import { coreSlices, type CoreSlices } from './state';

/** Slices of subsystems; each subsystem adds its key by declaration merging. */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface SubsystemSlices {}

export type AppState = CoreSlices & SubsystemSlices;
export type SliceKey = keyof AppState;

export interface SliceSpec<K extends SliceKey = SliceKey> {
  key: K;
  initial: () => AppState[K];
  /** Kept through a sign-out (the sign-in form, the toast); every other slice starts over. */
  keepOnSignOut?: boolean;
}

type Listener = () => void;

export interface Store<S> {
  getState(): S;
  /** Replaces whole slices; listeners run once per call that changes one, never for one that changes nothing. */
  setState(change: Partial<S> | ((state: S) => Partial<S>)): void;
  /** Replaces the whole state. */
  replaceState(next: S): void;
  subscribe(listener: Listener): () => void;
}

/** Whether every field of `part` already holds its value in `whole`. */
function holds<T extends object>(whole: T, part: Partial<T>): boolean {
  return Object.keys(part).every((key) => Object.is(whole[key as keyof T], part[key as keyof T]));
}

export function createStore<S extends object>(initial: S): Store<S> {
  let state = initial;
  const listeners = new Set<Listener>();
  return {
    getState: () => state,
    setState(change) {
      const part = typeof change === 'function' ? change(state) : change;
      // Every listener runs its selector on a notice: a patch that changes nothing costs none.
      if (holds(state, part)) return;
      state = { ...state, ...part };
      for (const listener of Array.from(listeners)) listener();
    },
    replaceState(next) {
      state = next;
      for (const listener of Array.from(listeners)) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

const sliceSpecs = new Map<SliceKey, SliceSpec>();

function initialState(): AppState {
  const state: Record<string, unknown> = {};
  for (const spec of sliceSpecs.values()) state[spec.key] = spec.initial();
  return state as unknown as AppState;
}

for (const spec of coreSlices) sliceSpecs.set(spec.key, spec as SliceSpec);

export const appStore: Store<AppState> = createStore(initialState());

/** Adds a subsystem's slice with its initial value. */
export function addSlice<K extends SliceKey>(spec: SliceSpec<K>): void {
  if (sliceSpecs.has(spec.key)) throw new Error(`Slice ${String(spec.key)} is registered twice`);
  sliceSpecs.set(spec.key, spec as unknown as SliceSpec);
  appStore.setState({ [spec.key]: spec.initial() } as Partial<AppState>);
}

export function removeSlice(key: SliceKey): void {
  sliceSpecs.delete(key);
  const next = Object.fromEntries(Object.entries(appStore.getState()).filter(([name]) => name !== key));
  appStore.replaceState(next as unknown as AppState);
}

/** Merges fields into one slice; a patch whose fields hold their values already changes nothing. */
export function patchSlice<K extends SliceKey>(key: K, change: Partial<AppState[K]> | ((slice: AppState[K]) => Partial<AppState[K]>)): void {
  appStore.setState((state) => {
    const slice = state[key];
    const part = typeof change === 'function' ? change(slice) : change;
    // A slice taken away meanwhile (a late answer after its subsystem went) is put back.
    return slice !== undefined && holds(slice as object, part as object) ? {} : ({ [key]: { ...slice, ...part } } as Partial<AppState>);
  });
}

/** The state after a sign-out: every slice at its start value but those kept, in one update. */
export function resetForSignOut(overrides: Partial<AppState> = {}): void {
  appStore.setState((state) => {
    const next: Record<string, unknown> = {};
    for (const spec of sliceSpecs.values()) next[spec.key] = spec.keepOnSignOut ? state[spec.key] : spec.initial();
    return { ...(next as Partial<AppState>), ...overrides };
  });
}

/** Every slice back to its start value; for tests and a fresh page. */
export function resetStore(): void {
  appStore.replaceState(initialState());
}

/** Reads part of the state in a component; re-renders when that part changes. */
export function useAppState<T>(selector: (state: AppState) => T): T {
  return useSyncExternalStore(appStore.subscribe, () => selector(appStore.getState()));
}

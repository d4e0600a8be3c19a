// The one update state of the page, replaced whole on every change, and its subscribers.
import { useSyncExternalStore } from 'react';

export interface UpdateState {
  phase: 'idle' | 'checking' | 'downloading' | 'ready' | 'current' | 'error';
  message: string;
  version?: string;
  /** The host updater's handle of the found update. */
  nativeUpdate?: number;
  path?: string;
  relative?: string;
  hash?: string;
}

let updateState: UpdateState = { phase: 'idle', message: '' };
const updateListeners = new Set<() => void>();

export function getUpdateState(): UpdateState {
  return updateState;
}

export function setUpdateState(next: UpdateState): void {
  updateState = next;
  for (const listener of Array.from(updateListeners)) listener();
}

export function subscribeUpdateState(listener: () => void): () => void {
  updateListeners.add(listener);
  return () => updateListeners.delete(listener);
}

/** The state as a view shows it; each change (a new record) renders the view again. */
export function useUpdateState(): UpdateState {
  return useSyncExternalStore(subscribeUpdateState, getUpdateState);
}

/** Back to the state of a fresh page; for tests. */
export function resetUpdateState(): void {
  updateState = { phase: 'idle', message: '' };
  updateListeners.clear();
}

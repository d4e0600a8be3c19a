// The one update state of the page, kept in the desktop slice and replaced whole on every change.
import { appStore, patchSlice, useAppState } from '../core/store';

export interface UpdateState {
  /** "off": this build of the host has updates off, a state of the build and no failure. */
  phase: 'idle' | 'checking' | 'downloading' | 'ready' | 'current' | 'error' | 'off';
  message: string;
  version?: string;
  /** The host updater's handle of the found update. */
  nativeUpdate?: number;
  path?: string;
  relative?: string;
  hash?: string;
}

export function getUpdateState(): UpdateState {
  return appStore.getState().desktop.update;
}

export function setUpdateState(next: UpdateState): void {
  patchSlice('desktop', { update: next });
}

/** The state as a view shows it; each change (a new record) renders the view again. */
export function useUpdateState(): UpdateState {
  return useAppState((state) => state.desktop.update);
}

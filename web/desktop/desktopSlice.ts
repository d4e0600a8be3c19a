// What the desktop subsystem keeps for the page; all of it outlives a sign-out.
import type { SliceSpec } from '../core/store';
import type { UpdateState } from './updateState';

export interface DesktopSlice {
  update: UpdateState;
  /** The version whose notice the user dismissed; held for this page only. */
  dismissedUpdateVersion: string;
  autostartEnabled: boolean;
  /** Raised after the hotkeys are stored, so they are registered again. */
  hotkeyGeneration: number;
  /** A hotkey field has the focus: the combinations and the push-to-talk key are let go meanwhile. */
  hotkeyCapture: boolean;
}

declare module '../core/store' {
  interface SubsystemSlices {
    desktop: DesktopSlice;
  }
}

export const desktopSlice: SliceSpec<'desktop'> = {
  key: 'desktop',
  initial: () => ({ update: { phase: 'idle', message: '' }, dismissedUpdateVersion: '', autostartEnabled: false, hotkeyGeneration: 0, hotkeyCapture: false }),
  keepOnSignOut: true,
};

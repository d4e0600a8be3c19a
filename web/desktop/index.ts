// The desktop subsystem: updates, the call hotkeys, the push-to-talk key and start at login.
import type { Subsystem } from '../core/registry';
import type { SliceSpec } from '../core/store';
import { reapplyAutostart, toggleAutostart } from './autostart';
import { startDesktopBindings } from './bindings';
import { HotkeySettings } from './HotkeySettings';
import { UpdateNotice } from './UpdateNotice';
import { UpdateSettings } from './UpdateSettings';

export interface DesktopSlice {
  /** The version whose notice the user dismissed; held for this page only. */
  dismissedUpdateVersion: string;
}

declare module '../core/store' {
  interface SubsystemSlices {
    desktop: DesktopSlice;
  }
}

const desktopSlice: SliceSpec<'desktop'> = {
  key: 'desktop',
  initial: () => ({ dismissedUpdateVersion: '' }),
  keepOnSignOut: true,
};

let bindingsStarted = false;

export const desktopSubsystem: Subsystem = {
  name: 'desktop',
  slices: [desktopSlice],
  regions: { updateNotice: UpdateNotice },
  mounts: { updateSettings: UpdateSettings, hotkeySettings: HotkeySettings },
  entries: { desktop: { toggleAutostart } },
  async startUp() {
    if (!bindingsStarted) {
      bindingsStarted = true;
      startDesktopBindings();
    }
    await reapplyAutostart();
  },
};

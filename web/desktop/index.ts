// The desktop subsystem: updates, the call hotkeys, the push-to-talk key and start at login.
import type { Overlay, Subsystem } from '../core/registry';
import type { SliceSpec } from '../core/store';
import { reapplyAutostart, toggleAutostart } from './autostart';
import { startDesktopBindings } from './bindings';
import { lazyComponent } from '../core/lazyComponent';
import { UpdateNotice } from './UpdateNotice';

export interface DesktopSlice {
  /** The version whose notice the user dismissed; held for this page only. */
  dismissedUpdateVersion: string;
}

declare module '../core/store' {
  interface SubsystemSlices {
    desktop: DesktopSlice;
  }
}

declare module '../core/registry' {
  interface Regions {
    /** Above the activity list (40). */
    updateNotice: Overlay;
  }
}

declare module '../core/entries' {
  interface Entries {
    desktop: {
      /** Switches start at login; a failure is reported and leaves the switch as it was. */
      toggleAutostart(): Promise<void>;
    };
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
  regions: { updateNotice: { layer: 40, component: UpdateNotice } },
  mounts: {
    updateSettings: lazyComponent(async () => (await import('./UpdateSettings')).UpdateSettings),
    hotkeySettings: lazyComponent(async () => (await import('./HotkeySettings')).HotkeySettings),
  },
  entries: { desktop: { toggleAutostart } },
  async startUp() {
    if (!bindingsStarted) {
      bindingsStarted = true;
      startDesktopBindings();
    }
    await reapplyAutostart();
  },
};

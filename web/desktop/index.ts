// The desktop subsystem: updates, the call hotkeys, the push-to-talk key and start at login.
import type { Overlay, Subsystem } from '../core/registry';
import type { SliceSpec } from '../core/store';
import { reapplyAutostart } from './autostart';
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

const desktopSlice: SliceSpec<'desktop'> = {
  key: 'desktop',
  initial: () => ({ dismissedUpdateVersion: '' }),
  keepOnSignOut: true,
};

let bindingsStarted = false;

export const desktopSubsystem: Subsystem = {
  name: 'desktop',
  slices: [desktopSlice],
  regions: {
    updateNotice: { layer: 40, component: UpdateNotice },
    settingsTop: lazyComponent(async () => (await import('./DesktopSettings')).DesktopSettings),
  },
  async startUp() {
    if (!bindingsStarted) {
      bindingsStarted = true;
      startDesktopBindings();
    }
    await reapplyAutostart();
  },
};

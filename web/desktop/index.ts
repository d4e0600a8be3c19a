// The desktop subsystem: updates, the call hotkeys, the push-to-talk key and start at login.
import './desktop.css';
import type { Overlay, Subsystem } from '../core/registry';
import { reapplyAutostart } from './autostart';
import { startDesktopBindings } from './bindings';
import { desktopSlice } from './desktopSlice';
import { lazyComponent } from '../core/lazyComponent';
import { UpdateNotice } from './UpdateNotice';

declare module '../core/registry' {
  interface Regions {
    /** Above the activity list (40). */
    updateNotice: Overlay;
  }
}

let bindingsStarted = false;

export const desktopSubsystem: Subsystem = {
  name: 'desktop',
  slices: [desktopSlice],
  // The push-to-talk key binds by the audio settings in force while the microphone is on; the
  // hotkeys act on the current call.
  reads: ['voice', 'audio'],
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

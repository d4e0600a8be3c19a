// The desktop subsystem: updates, the call hotkeys, the push-to-talk key and start at login.
import type { Subsystem } from '../core/registry';
import type { SliceSpec } from '../core/store';
import { reapplyAutostart, toggleAutostart } from './autostart';
import { HotkeySettings } from './HotkeySettings';
import { hotkeyActions } from './hotkeyActions';
import { registerHotkeys } from './hotkeyBindings';
import { bindPushToTalkKey } from './pushToTalkKey';
import { keepBinding } from './storeBinding';
import { UpdateNotice } from './UpdateNotice';
import { startUpdateScheduler } from './updateScheduler';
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

let started = false;

/** The page-long bindings, each rebuilt from its part of the state; started once. */
function startBindings(): void {
  if (started) return;
  started = true;
  keepBinding((state): [boolean, string] => [state.host.shell, state.host.platform], startUpdateScheduler);
  keepBinding(
    (state): [boolean, number] => [state.host.shell && state.host.platform !== 'android', state.settings.hotkeyGeneration],
    (desktopShell: boolean, _generation: number) => registerHotkeys(desktopShell, hotkeyActions),
  );
  keepBinding(
    (state): [string, string, boolean, boolean] => [
      state.settings.audio.mode, state.settings.audio.pttKey, state.host.shell && state.host.platform !== 'android',
      state.voice.micOn,
    ],
    bindPushToTalkKey,
  );
}

export const desktopSubsystem: Subsystem = {
  name: 'desktop',
  slices: [desktopSlice],
  regions: { updateNotice: UpdateNotice },
  mounts: { updateSettings: UpdateSettings, hotkeySettings: HotkeySettings },
  entries: { desktop: { toggleAutostart } },
  async startUp() {
    startBindings();
    await reapplyAutostart();
  },
};

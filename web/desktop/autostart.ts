// Start at login through the host's autostart service.
import { notify } from '../core/activity';
import { refusalText } from '../core/api';
import { invokeHost } from '../core/host';
import { isAndroidAgent } from '../core/platform';
import { appStore, patchSlice } from '../core/store';

/** Switches start at login; a failure is reported and leaves the switch as it was. */
export async function toggleAutostart(): Promise<void> {
  const enabled = appStore.getState().desktop.autostartEnabled;
  try {
    await invokeHost(enabled ? 'plugin:autostart|disable' : 'plugin:autostart|enable');
    patchSlice('desktop', { autostartEnabled: !enabled });
  } catch (failure) {
    notify(refusalText(failure));
  }
}

/** The start-up check: learns the setting and writes an enabled entry again; failures stay silent. */
export async function reapplyAutostart(): Promise<void> {
  if (!appStore.getState().host.shell || isAndroidAgent()) return;
  try {
    const enabled = (await invokeHost('plugin:autostart|is_enabled')) === true;
    patchSlice('desktop', { autostartEnabled: enabled });
    if (enabled) await invokeHost('plugin:autostart|enable');
  } catch {
    // Nothing is shown; the switch keeps what it knows.
  }
}

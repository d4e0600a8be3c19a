// The page-long bindings of the desktop subsystem, each rebuilt from its part of the state: the
// update scheduler (shell, platform), the call hotkeys (desktop host, saved generation) and the
// push-to-talk key (mode, key, desktop host, microphone).
import type { AppState } from '../core/store';
import { keepBinding } from '../core/storeBinding';
import { hotkeyActions } from './hotkeyActions';
import { registerHotkeys } from './hotkeyBindings';
import { bindPushToTalkKey } from './pushToTalkKey';
import { startUpdateScheduler } from './updateScheduler';

const desktopShell = (state: AppState) => state.host.shell && state.host.platform !== 'android';

/** Starts the three bindings; answers the function that releases them. */
export function startDesktopBindings(): () => void {
  const stops = [
    keepBinding((state): [boolean, string] => [state.host.shell, state.host.platform], startUpdateScheduler),
    keepBinding(
      (state): [boolean, number] => [desktopShell(state), state.desktop.hotkeyGeneration],
      // The generation only selects when to rebuild: a save stored a new record.
      (...[shell]: [boolean, number]) => registerHotkeys(shell, hotkeyActions),
    ),
    keepBinding(
      (state): [string, string, boolean, boolean] => [
        state.audio.settings.mode, state.audio.settings.pttKey, desktopShell(state), state.voice.micOn,
      ],
      bindPushToTalkKey,
    ),
  ];
  return () => {
    for (const stop of stops) stop();
  };
}

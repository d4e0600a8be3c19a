// The page-long bindings of the desktop subsystem, each rebuilt from its part of the state: the
// update scheduler (shell, platform), the call hotkeys (desktop host, saved generation, a hotkey
// field's focus) and the push-to-talk key (mode, key, desktop host, microphone, that focus).
import type { AppState } from '../core/store';
import { keepBinding } from '../core/storeBinding';
import { hotkeyActions } from './hotkeyActions';
import { registerHotkeys } from './hotkeyBindings';
import { bindPushToTalkKey } from './pushToTalkKey';
import { startUpdateScheduler } from './updateScheduler';

const desktopShell = (state: AppState) => state.host.shell && state.host.platform !== 'android';
const unbound = () => () => undefined;

/** Starts the three bindings; answers the function that releases them. */
export function startDesktopBindings(): () => void {
  const stops = [
    keepBinding((state): [boolean, string] => [state.host.shell, state.host.platform], startUpdateScheduler),
    // While a hotkey field has the focus neither set is bound, so the field gets every press
    // (a combination grabbed for the desktop never reaches the window) and none acts.
    keepBinding(
      (state): [boolean, number, boolean] => [desktopShell(state), state.desktop.hotkeyGeneration, state.desktop.hotkeyCapture],
      // The generation only selects when to rebuild: a save stored a new record.
      (shell, _generation, capture) => (capture ? unbound() : registerHotkeys(shell, hotkeyActions)),
    ),
    keepBinding(
      (state): [string, string, boolean, boolean, boolean] => [
        state.audio.settings.mode, state.audio.settings.pttKey, desktopShell(state), state.voice.micOn, state.desktop.hotkeyCapture,
      ],
      (mode, key, shell, micOn, capture) => (capture ? unbound() : bindPushToTalkKey(mode, key, shell, micOn)),
    ),
  ];
  return () => {
    for (const stop of stops) stop();
  };
}

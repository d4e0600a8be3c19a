// The push-to-talk key: held globally through the host and inside the window, while the
// microphone is on in push-to-talk mode.
import { notify } from '../core/activity';
import { entries } from '../core/registry';
import { registerShortcut } from './hostShortcut';

const setPushToTalk = (pressed: boolean) => entries().calls?.setPushToTalk?.(pressed);

export const pttRefusal = (text: string) => `Горячая клавиша недоступна: ${text}. Используйте кнопку разговора.`;

/**
 * How long a keyup waits for the keydown of an auto-repeat pair: X repeats a held key to the
 * focused window as a keyup followed at once by a keydown.
 */
export const REPEAT_PAIR_MS = 80;

function isFormField(target: EventTarget | null): boolean {
  return target instanceof Element && ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName);
}

/** Binds the key for these values; answers the release, which also ends talking. */
export function bindPushToTalkKey(mode: string, pttKey: string, desktopShell: boolean, micOn: boolean): () => void {
  if (mode !== 'ptt' || !micOn) return () => undefined;
  const key = pttKey;
  // Once the host's registration holds, its press and release, which see the physical key
  // wherever the focus is, alone decide; the window's listeners serve until then.
  let hostHolds = false;
  const releaseShortcut = desktopShell
    ? registerShortcut(key, {
        onState: setPushToTalk,
        onRegistered: () => {
          hostHolds = true;
        },
        onRefused: (text) => notify(pttRefusal(text)),
      })
    : () => undefined;

  // The physical key that the window pressed; its keyup releases even when a modifier changed
  // its value meanwhile.
  let pressedCode: string | null = null;
  let pendingRelease: ReturnType<typeof setTimeout> | undefined;
  const cancelRelease = () => {
    clearTimeout(pendingRelease);
    pendingRelease = undefined;
  };
  const releaseNow = () => {
    cancelRelease();
    pressedCode = null;
    setPushToTalk(false);
  };
  const isTheKey = (event: KeyboardEvent) => event.key === key || (pressedCode !== null && event.code === pressedCode);

  const onKeyDown = (event: KeyboardEvent) => {
    // The keydown of a repeat pair, also one that lands in a text field, keeps talking.
    if (pendingRelease !== undefined && isTheKey(event)) {
      cancelRelease();
      return;
    }
    if (hostHolds || isFormField(event.target) || event.key !== key || event.repeat) return;
    event.preventDefault();
    pressedCode = event.code;
    setPushToTalk(true);
  };
  const onKeyUp = (event: KeyboardEvent) => {
    // A press that the window started before the host's registration held is still its own.
    if (hostHolds && pressedCode === null) return;
    if (!isTheKey(event)) return;
    cancelRelease();
    pendingRelease = setTimeout(releaseNow, REPEAT_PAIR_MS);
  };
  const onBlur = () => {
    if (!hostHolds || pressedCode !== null) releaseNow();
  };
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('keyup', onKeyUp);
  window.addEventListener('blur', onBlur);

  return () => {
    releaseShortcut();
    cancelRelease();
    setPushToTalk(false);
    window.removeEventListener('keydown', onKeyDown);
    window.removeEventListener('keyup', onKeyUp);
    window.removeEventListener('blur', onBlur);
  };
}

// The push-to-talk key: held globally through the host and inside the window, while the
// microphone is on in push-to-talk mode.
import { notify } from '../core/activity';
import { entries } from '../core/registry';
import { registerShortcut } from './hostShortcut';

const setPushToTalk = (pressed: boolean) => entries().calls?.setPushToTalk?.(pressed);

export const pttRefusal = (text: string) => `Горячая клавиша недоступна: ${text}. Используйте кнопку разговора.`;

function isFormField(target: EventTarget | null): boolean {
  return target instanceof Element && ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName);
}

/** Binds the key for these values; answers the release, which also ends talking. */
export function bindPushToTalkKey(mode: string, pttKey: string, desktopShell: boolean, micOn: boolean): () => void {
  if (mode !== 'ptt' || !micOn) return () => undefined;
  const key = pttKey;
  const releaseShortcut = desktopShell
    ? registerShortcut(key, { onState: setPushToTalk, onRefused: (text) => notify(pttRefusal(text)) })
    : () => undefined;

  // The physical key that pressed; its keyup releases even when a modifier changed its value meanwhile.
  let pressedCode: string | null = null;
  const onKeyDown = (event: KeyboardEvent) => {
    if (isFormField(event.target) || event.key !== key || event.repeat) return;
    event.preventDefault();
    pressedCode = event.code;
    setPushToTalk(true);
  };
  const onKeyUp = (event: KeyboardEvent) => {
    if (event.key !== key && (pressedCode === null || event.code !== pressedCode)) return;
    pressedCode = null;
    setPushToTalk(false);
  };
  const onBlur = () => {
    pressedCode = null;
    setPushToTalk(false);
  };
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('keyup', onKeyUp);
  window.addEventListener('blur', onBlur);

  return () => {
    releaseShortcut();
    setPushToTalk(false);
    window.removeEventListener('keydown', onKeyDown);
    window.removeEventListener('keyup', onKeyUp);
    window.removeEventListener('blur', onBlur);
  };
}

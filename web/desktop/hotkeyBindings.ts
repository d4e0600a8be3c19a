// A binding set of the three call combinations: each registered globally inside the desktop
// host, and served by the window's own key handler wherever no global registration holds.
import { emitWindowEvent } from '../core/windowEvents';
import { HOTKEY_ERROR_EVENT } from './windowEvents';
import { registerShortcut } from './hostShortcut';
import { HOTKEY_FIELDS, loadHotkeys, matchesAccelerator, type HotkeyField } from './hotkeys';


export type HotkeyActions = Record<HotkeyField, () => void>;

/** Whether a key event comes from a place where the user types. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  return ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName) || target.getAttribute('contenteditable') === 'true';
}

/** Builds a set from the stored record; `actions` is read when a combination acts. Answers its release. */
export function registerHotkeys(desktopShell: boolean, actions: () => HotkeyActions): () => void {
  const record = loadHotkeys();
  const windowServed = new Set(HOTKEY_FIELDS.map((field) => record[field]));
  const held = new Set<string>();
  const releases: (() => void)[] = [];

  if (desktopShell) {
    for (const field of HOTKEY_FIELDS) {
      const accelerator = record[field];
      if (accelerator === '') continue;
      releases.push(registerShortcut(accelerator, {
        onState(pressed) {
          if (!pressed) {
            held.delete(accelerator);
            return;
          }
          if (held.has(accelerator)) return;
          held.add(accelerator);
          actions()[field]();
        },
        onRegistered: () => windowServed.delete(accelerator),
        onRefused: (text) => {
          emitWindowEvent(HOTKEY_ERROR_EVENT, `${accelerator}: ${text}`);
        },
      }));
    }
  }

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.repeat || isTypingTarget(event.target)) return;
    for (const field of HOTKEY_FIELDS) {
      const accelerator = record[field];
      if (accelerator === '' || !windowServed.has(accelerator) || !matchesAccelerator(event, accelerator)) continue;
      event.preventDefault();
      actions()[field]();
    }
  };
  window.addEventListener('keydown', onKeyDown);

  return () => {
    for (const release of releases) release();
    window.removeEventListener('keydown', onKeyDown);
  };
}

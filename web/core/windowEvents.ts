// The window events the page's components use between each other, with their details. The
// core declares its own; each owner adds its events by declaration merging.
export const MENU_OPEN_EVENT = 'quorvane-menu-open';
export const MENU_DISMISS_EVENT = 'quorvane-menu-dismiss';

export interface WindowEventDetails {
  /** A context menu opened: the menu's element; every other menu closes. */
  [MENU_OPEN_EVENT]: HTMLElement;
  /** Every open context menu closes. */
  [MENU_DISMISS_EVENT]: null;
}

export type WindowEventName = keyof WindowEventDetails;

export function emitWindowEvent<K extends WindowEventName>(name: K, detail: WindowEventDetails[K], target: Window = window): void {
  target.dispatchEvent(new CustomEvent(name, { detail }));
}

/** Follows one window event; answers the function that stops following it. */
export function onWindowEvent<K extends WindowEventName>(
  name: K,
  handler: (detail: WindowEventDetails[K]) => void,
  target: Window = window,
): () => void {
  const listener = (event: Event) => handler((event instanceof CustomEvent ? event.detail : null) as WindowEventDetails[K]);
  target.addEventListener(name, listener);
  return () => target.removeEventListener(name, listener);
}

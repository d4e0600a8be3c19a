// The window events the page's components use between each other, with their details. Owners
// add theirs by declaration merging.
import type { ChatMessage } from './protocol';
import type { SessionEventOf } from './sessionEvents';

export const SERVER_MENU_EVENT = 'quorvane-server-menu';
export const WORKSPACE_CREATE_EVENT = 'quorvane-workspace-create';
export const CHAT_CHANGED_EVENT = 'quorvane-chat-changed';
export const DIRECT_MESSAGE_EVENT = 'quorvane-direct-message';
export const MENU_OPEN_EVENT = 'quorvane-menu-open';
export const MENU_DISMISS_EVENT = 'quorvane-menu-dismiss';

export interface WindowEventDetails {
  /** Open the menu of community `id` at the point, or its settings at `tab` instead. */
  [SERVER_MENU_EVENT]: { id: string; x: number; y: number; tab?: string };
  /** Open the create-or-join dialog. */
  [WORKSPACE_CREATE_EVENT]: null;
  [CHAT_CHANGED_EVENT]: SessionEventOf<'chat.changed'>;
  [DIRECT_MESSAGE_EVENT]: ChatMessage;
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

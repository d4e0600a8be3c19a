import type { MouseEvent, ReactNode } from 'react';
import { MENU_DISMISS_EVENT, emitWindowEvent } from './windowEvents';

/** Each open menu's element and the element that had the focus as it opened (its trigger). */
const openers = new WeakMap<Element, Element>();

export function noteMenuOpener(menu: Element, opener: Element | null): void {
  if (opener !== null) openers.set(menu, opener);
}

/** The trigger of the menu an element sits in, or null outside a menu. */
export function menuOpener(element: Element): Element | null {
  const menu = element.closest('[role="menu"]');
  return menu === null ? null : openers.get(menu) ?? null;
}

/** A line between groups of a menu. Any entry that has the key `separator` is one. */
export interface MenuSeparator {
  separator: true;
}

/** One action of a menu; `checked` given (true or false) makes it a checkbox item. */
export interface MenuAction {
  label: string;
  icon: ReactNode;
  action: () => void;
  checked?: boolean;
  disabled?: boolean;
  danger?: boolean;
}

export type MenuItem = MenuSeparator | MenuAction;

/** What a menu's owner keeps while its menu is open. */
export interface ContextMenuState {
  x: number;
  y: number;
  title: string;
  items: MenuItem[];
}

export function isSeparator(item: MenuItem): item is MenuSeparator {
  return 'separator' in item;
}

/** True inside an input, a textarea or a contenteditable element other than "false". */
export function isEditableTarget(element: Element): boolean {
  return element.closest('input, textarea, [contenteditable]:not([contenteditable="false"])') !== null;
}

/**
 * Asked by an element's contextmenu handler before it opens its menu. On true the event's
 * default is prevented and its propagation stopped; on false it travels on to the blocker.
 */
export function shouldHandleContextMenu(event: {
  target: EventTarget | null;
  currentTarget: EventTarget | null;
  defaultPrevented: boolean;
  preventDefault(): void;
  stopPropagation(): void;
}): boolean {
  const target = event.target instanceof Element ? event.target : null;
  const owner = event.currentTarget instanceof Element ? event.currentTarget : null;
  if (event.defaultPrevented || target === null || owner === null) return false;
  // An event that came through a portal reaches the handler without being inside its element.
  if (!owner.contains(target)) return false;
  if (isEditableTarget(target)) return false;
  if (target.closest('a, video, audio, .chat-image-viewer') !== null) return false;
  const button = target.closest('button');
  if (button !== null && button !== owner
      && !button.classList.contains('dm-contact') && !button.classList.contains('message-more')) {
    return false;
  }
  event.preventDefault();
  event.stopPropagation();
  return true;
}

/**
 * Where a menu opens: at the pointer for a right click the element may handle (null when it
 * may not), below the element for a click on its button.
 */
export function menuAnchor(event: MouseEvent<HTMLElement>): { x: number; y: number } | null {
  if (event.type === 'contextmenu') {
    if (!shouldHandleContextMenu(event)) return null;
    return { x: event.clientX, y: event.clientY };
  }
  const box = event.currentTarget.getBoundingClientRect();
  return { x: box.left, y: box.bottom };
}

/** Suppresses the web view's own menu outside editable fields and closes open menus. */
export function installContextMenuBlocker(doc: Document = document): () => void {
  const view = doc.defaultView ?? window;
  const listener = (event: Event) => {
    if (event.defaultPrevented) return;
    emitWindowEvent(MENU_DISMISS_EVENT, null, view);
    const target = event.target;
    if (!(target instanceof Element) || !isEditableTarget(target)) event.preventDefault();
  };
  doc.addEventListener('contextmenu', listener);
  return () => doc.removeEventListener('contextmenu', listener);
}

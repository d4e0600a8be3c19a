// The open dialogs, the last opened on top. The top one alone is live: it holds the focus, Tab
// and Shift+Tab go round inside it, Escape is its cancel (or nothing) and no other key handler
// of the page sees that Escape, and the rest of the page is inert. Closing the top one gives the
// focus back to the element that had it before it opened (a menu's item: the menu's trigger);
// where that one is gone, and wherever the focused element leaves the page, the focus lands on
// the view (focusLanding.ts), or in the top dialog while one is open.
import { menuOpener } from '../contextMenu';
import { MENU_DISMISS_EVENT, emitWindowEvent } from '../windowEvents';
import { focusCandidates, focusIfShown, landFocus } from './focusLanding';
import { keepOnly } from './pageInert';

export interface DialogEntry {
  /** The dialog's outermost element in the body: its mask, or the box where it has none. */
  root: HTMLElement;
  /** The element that holds the dialog's controls and its name. */
  box: HTMLElement;
  /** Escape: the dialog's own cancel; nothing where it has none. */
  cancel(): void;
  /** On opening the focus goes to the box itself rather than to its first control. */
  focusBox: boolean;
  /** The element that had the focus as the dialog was drawn, before a control of its own took it. */
  opener: Element | null;
}

interface OpenDialog extends DialogEntry {
  /** Where the focus goes back on closing. */
  before: Element | null;
}

const open: OpenDialog[] = [];

function focusInside(dialog: OpenDialog): void {
  const target = dialog.focusBox ? dialog.box : focusCandidates(dialog.box)[0];
  if (target) target.focus();
  else {
    dialog.box.tabIndex = -1;
    dialog.box.focus({ preventScroll: true });
  }
}

const layerOf = (element: Element) => Number.parseInt(getComputedStyle(element).zIndex, 10) || 0;

function onKeyDown(event: KeyboardEvent): void {
  const top = open[open.length - 1];
  if (!top || event.isComposing) return;
  if (event.key === 'Escape') {
    event.preventDefault();
    event.stopImmediatePropagation();
    if (!event.repeat) top.cancel();
  } else if (event.key === 'Tab') {
    keepTabInside(top, event);
  }
}

const sameRadioGroup = (a: Element, b: Element) => a instanceof HTMLInputElement && b instanceof HTMLInputElement
  && a.type === 'radio' && b.type === 'radio' && a.name !== '' && a.name === b.name && a.form === b.form;

/** At the box's ends, and from anywhere outside it, Tab goes round; between its controls the browser moves. */
function keepTabInside(top: OpenDialog, event: KeyboardEvent): void {
  const active = document.activeElement;
  if (active?.closest('[data-over-dialogs]')) return;
  const candidates = focusCandidates(top.box);
  const first = candidates[0];
  const last = candidates[candidates.length - 1];
  if (!first || !last) {
    event.preventDefault();
    return;
  }
  const inside = active !== null && active !== top.box && top.box.contains(active);
  const further = (element: HTMLElement) => {
    if (!inside || sameRadioGroup(element, active)) return false;
    const position = active.compareDocumentPosition(element);
    return (position & (event.shiftKey ? Node.DOCUMENT_POSITION_PRECEDING : Node.DOCUMENT_POSITION_FOLLOWING)) !== 0;
  };
  if (candidates.some(further)) return;
  event.preventDefault();
  (event.shiftKey ? last : first).focus();
}

let listening = false;

/**
 * Puts a dialog on top: draws it above the dialogs under it, closes the page's context menus,
 * moves the focus into it (unless one of its controls took it as it was drawn) and makes the rest
 * of the page inert. Answers its closing.
 */
export function openDialog(entry: DialogEntry): () => void {
  if (!listening) {
    // On the window in the capturing phase, ahead of the page's own key handlers.
    window.addEventListener('keydown', onKeyDown, true);
    listening = true;
  }
  // A menu closes as a dialog opens: its item gives way to the menu's trigger.
  const opener = entry.opener === null ? null : menuOpener(entry.opener) ?? entry.opener;
  const before = opener !== null && opener !== document.body && !entry.root.contains(opener) ? opener : null;
  const below = open.reduce((highest, dialog) => Math.max(highest, layerOf(dialog.root)), Number.NEGATIVE_INFINITY);
  if (below >= layerOf(entry.root)) entry.root.style.zIndex = String(below + 1);
  const dialog: OpenDialog = { ...entry, before };
  open.push(dialog);
  emitWindowEvent(MENU_DISMISS_EVENT, null);
  if (!entry.box.contains(document.activeElement)) focusInside(dialog);
  keepOnly(entry.root);
  return () => closeDialog(dialog);
}

function closeDialog(dialog: OpenDialog): void {
  const index = open.indexOf(dialog);
  if (index < 0) return;
  const wasTop = index === open.length - 1;
  open.splice(index, 1);
  const top = open[open.length - 1];
  keepOnly(top?.root ?? null);
  if (!wasTop) return;
  const active = document.activeElement;
  // An action that moved the focus elsewhere keeps it there.
  if (active !== null && active !== document.body && !dialog.root.contains(active)) return;
  if (focusIfShown(dialog.before)) return;
  if (top) focusInside(top);
  else landFocus();
}

/**
 * Keeps the focus off the body while the page lives: when the focused element leaves the page
 * (its button gone with the call or the banner), the focus lands in the top dialog, or on the
 * view. Answers its end.
 */
export function keepFocusOnPage(): () => void {
  let last: Element | null = null;
  const noteFocus = (event: FocusEvent) => {
    last = event.target instanceof Element ? event.target : null;
  };
  const observer = new MutationObserver(() => {
    if (last === null || last.isConnected) return;
    last = null;
    const active = document.activeElement;
    if (active !== null && active !== document.body) return;
    const top = open[open.length - 1];
    if (top) focusInside(top);
    else landFocus();
  });
  document.addEventListener('focusin', noteFocus);
  observer.observe(document.body, { childList: true, subtree: true });
  return () => {
    document.removeEventListener('focusin', noteFocus);
    observer.disconnect();
  };
}

// Where the focus lands when the element that had it, or that it was to go back to, is gone or
// no longer shown: on the main view's own first control (the view marks its box with
// `viewStart`), else on the main area's heading (`viewHeading`); never on the page's body.

/** Spread on the box whose first enabled control starts its view (the call block's controls). */
export const viewStart = { 'data-view-start': '' } as const;

/** Spread on the main area's heading, which takes the focus when no view offers a control. */
export const viewHeading = { 'data-view-heading': '', tabIndex: -1 } as const;

/** Spread on the shown view's message field, where the focus goes when what had it under the view is gone. */
export const messageField = { 'data-message-field': '' } as const;

const CANDIDATES = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex="0"]';

/** The controls Tab may reach inside the box: enabled, rendered (with a layout box) and not inert. */
export function focusCandidates(box: Element): HTMLElement[] {
  return Array.from(box.querySelectorAll<HTMLElement>(CANDIDATES))
    .filter((element) => element.getClientRects().length > 0 && element.closest('[inert]') === null);
}

/** Focuses the element where it can take the focus now; answers whether it took it. */
export function focusIfShown(element: Element | null): boolean {
  if (!(element instanceof HTMLElement) || !element.isConnected || element.closest('[inert]') !== null) return false;
  element.focus({ preventScroll: true });
  return document.activeElement === element;
}

/** Puts the focus on the shown view's first control, else on the main area's heading. */
export function landFocus(): void {
  for (const start of document.querySelectorAll('[data-view-start]')) {
    if (focusIfShown(focusCandidates(start)[0] ?? null)) return;
  }
  focusIfShown(document.querySelector('[data-view-heading]'));
}

/** Puts the focus on the view's message field, else where it lands when nothing else takes it. */
export function focusMessageField(): void {
  if (!focusIfShown(document.querySelector('[data-message-field]:not([disabled])'))) landFocus();
}

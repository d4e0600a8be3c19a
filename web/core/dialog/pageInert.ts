// The page behind the top dialog made inert: every element of the body but the dialog and the
// controls that stay usable over dialogs (and the way down to them). The DOM keeps changing
// while a dialog is open (a toast, a banner, another dialog), so the marks follow it.

/** Spread on an element that stays usable over every dialog (remote control's stop). */
export const overDialogs = { 'data-over-dialogs': '' } as const;

const LIVE = '[data-over-dialogs]';

/** The elements this module made inert, so it undoes only its own marks. */
const marked = new Set<Element>();
let kept: Element | null = null;
let observer: MutationObserver | null = null;

function mark(): void {
  if (kept === null) return;
  const live = [kept, ...document.querySelectorAll(LIVE)];
  const wanted = new Set<Element>();
  const visit = (parent: Element) => {
    for (const child of parent.children) {
      if (live.includes(child)) continue;
      if (live.some((element) => child.contains(element))) visit(child);
      else wanted.add(child);
    }
  };
  visit(document.body);
  for (const element of marked) {
    if (wanted.has(element)) continue;
    element.removeAttribute('inert');
    marked.delete(element);
  }
  for (const element of wanted) {
    if (marked.has(element) || element.hasAttribute('inert')) continue;
    element.setAttribute('inert', '');
    marked.add(element);
  }
}

/** Makes all but `root` inert, or, given null, lifts every mark. */
export function keepOnly(root: Element | null): void {
  kept = root;
  if (root === null) {
    observer?.disconnect();
    observer = null;
    for (const element of marked) element.removeAttribute('inert');
    marked.clear();
    return;
  }
  mark();
  if (observer === null) {
    observer = new MutationObserver(mark);
    observer.observe(document.body, { childList: true, subtree: true });
  }
}

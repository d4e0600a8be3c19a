// The channel rows in a short sidebar: the lists scroll past the picker above them, so that the
// first rows and the joined room stay in view whenever the lists' box or the rows change size,
// until the user scrolls the lists (or the focus does) to another place, which is then kept.
import { useEffect, type RefObject } from 'react';

const KEPT_ROWS = 3;

function scrollingParent(element: HTMLElement): HTMLElement | null {
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const overflow = getComputedStyle(parent).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return parent;
  }
  return null;
}

/** Scrolls `box` the least that shows the span between `top` and `bottom` (in its content), its top first. */
function reveal(box: HTMLElement, [top, bottom]: readonly [number, number]): void {
  box.scrollTop = Math.min(Math.max(box.scrollTop, bottom - box.clientHeight), top);
}

/** Keeps the first rows of `list`, then its `.selected` row, in view in the box that scrolls it. */
export function useRowsInView(list: RefObject<HTMLElement | null>, shown: string): void {
  useEffect(() => {
    const rows = list.current;
    const box = rows && scrollingParent(rows);
    if (!rows || !box) return undefined;
    // Where the last keep left the box, and its height then: a scroll to anywhere else in a box
    // of that height is the user's (a box whose height changed may only have been clamped).
    let placed = { top: box.scrollTop, height: box.clientHeight };
    let moved = false;
    const keep = () => {
      if (moved) return;
      // In the box's content, wherever it is scrolled.
      const span = (first: Element, last: Element) => {
        const origin = box.getBoundingClientRect().top - box.scrollTop;
        return [first.getBoundingClientRect().top - origin, last.getBoundingClientRect().bottom - origin] as const;
      };
      const items = [...rows.children];
      const [first] = items;
      const last = items[Math.min(KEPT_ROWS, items.length) - 1];
      if (first && last) reveal(box, span(first, last));
      const selected = rows.querySelector('.selected');
      if (selected) reveal(box, span(selected, selected));
      placed = { top: box.scrollTop, height: box.clientHeight };
    };
    const onScroll = () => {
      if (box.clientHeight === placed.height && Math.abs(box.scrollTop - placed.top) > 1) moved = true;
    };
    keep();
    const observer = new ResizeObserver(keep);
    observer.observe(box);
    observer.observe(rows);
    box.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      observer.disconnect();
      box.removeEventListener('scroll', onScroll);
    };
  }, [list, shown]);
}

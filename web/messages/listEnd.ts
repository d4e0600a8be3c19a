// The end of a message list kept in view. The list scrolls its end marker into view whenever
// its messages change; while the user was at the end, it scrolls there again whenever the list's
// box or anything in it changes size: a call block or a lower or narrower window shrinking the
// box, a picture that takes its height once fetched, a block of rows drawn at its own height in
// place of the height it was given while out of sight.
import { useEffect, useRef } from 'react';

/** How close to the bottom, in pixels, still counts as at the end. */
const AT_END_PX = 2;

/** The ref of the end marker, the last child of the list's scrolling element. */
export function useListEnd(messages: readonly unknown[]) {
  const endRef = useRef<HTMLDivElement>(null);
  // Whether the user was at the end: kept through a change of size, which moves no scroll
  // position, and left only by scrolling up.
  const atEnd = useRef(true);
  // Watches the list's box and its children; each change of the messages adds the new children.
  const sizes = useRef<{ observer: ResizeObserver; watched: Set<Element> } | null>(null);

  useEffect(() => {
    const list = endRef.current?.parentElement;
    if (!list) return undefined;
    let last = { top: list.scrollTop, height: list.scrollHeight, box: list.clientHeight };
    // The marker, not the scroll height: the list's own bottom padding lies below it. A scroll
    // event may come after the list has changed size, with the marker out of view though the
    // user never moved: only a move up over an unchanged range is the user's and leaves the end;
    // one that comes with another range is the browser keeping the position within it.
    const onScroll = () => {
      const end = endRef.current;
      const endShown = end !== null && end.getBoundingClientRect().top - list.getBoundingClientRect().bottom <= AT_END_PX;
      const sized = list.scrollHeight !== last.height || list.clientHeight !== last.box;
      atEnd.current = endShown || (atEnd.current && (list.scrollTop >= last.top || sized));
      last = { top: list.scrollTop, height: list.scrollHeight, box: list.clientHeight };
    };
    const observer = new ResizeObserver(() => {
      if (atEnd.current) endRef.current?.scrollIntoView?.({ block: 'end' });
    });
    observer.observe(list);
    sizes.current = { observer, watched: new Set() };
    list.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      list.removeEventListener('scroll', onScroll);
      observer.disconnect();
      sizes.current = null;
    };
  }, []);

  useEffect(() => {
    endRef.current?.scrollIntoView?.({ block: 'end' });
    atEnd.current = true;
    const list = endRef.current?.parentElement;
    const watching = sizes.current;
    if (!list || !watching) return;
    for (const child of watching.watched) {
      if (child.parentElement !== list) {
        watching.observer.unobserve(child);
        watching.watched.delete(child);
      }
    }
    for (const child of Array.from(list.children)) {
      if (watching.watched.has(child)) continue;
      watching.observer.observe(child);
      watching.watched.add(child);
    }
  }, [messages]);

  return endRef;
}

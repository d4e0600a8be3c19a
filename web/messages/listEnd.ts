// The end of a message list kept in view. The list scrolls its end marker into view whenever
// its messages change; a picture is fetched and takes its height only after that, so while the
// user was at the end, a picture that loads in the list scrolls it to the end again.
import { useEffect, useRef } from 'react';

/** How close to the bottom, in pixels, still counts as at the end. */
const AT_END_PX = 2;

/** The ref of the end marker, the last child of the list's scrolling element. */
export function useListEnd(messages: readonly unknown[]) {
  const endRef = useRef<HTMLDivElement>(null);
  // Whether the user was at the end: kept through a picture's growth, which moves no scroll
  // position, and left only by scrolling up.
  const atEnd = useRef(true);

  useEffect(() => {
    endRef.current?.scrollIntoView?.({ block: 'end' });
    atEnd.current = true;
  }, [messages]);

  useEffect(() => {
    const list = endRef.current?.parentElement;
    if (!list) return undefined;
    let lastTop = list.scrollTop;
    // The marker, not the scroll height: the list's own bottom padding lies below it. A scroll
    // event may come after the list has grown, with the marker out of view though the user
    // never moved: only a move up leaves the end.
    const onScroll = () => {
      const end = endRef.current;
      const endShown = end !== null && end.getBoundingClientRect().top - list.getBoundingClientRect().bottom <= AT_END_PX;
      atEnd.current = endShown || (atEnd.current && list.scrollTop >= lastTop);
      lastTop = list.scrollTop;
    };
    // A picture's load does not bubble: the list hears it on the way down.
    const onLoad = (event: Event) => {
      if (event.target instanceof HTMLImageElement && atEnd.current) endRef.current?.scrollIntoView?.({ block: 'end' });
    };
    list.addEventListener('scroll', onScroll, { passive: true });
    list.addEventListener('load', onLoad, true);
    return () => {
      list.removeEventListener('scroll', onScroll);
      list.removeEventListener('load', onLoad, true);
    };
  }, []);

  return endRef;
}

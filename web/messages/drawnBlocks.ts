// Of a long history only the newest blocks are drawn when the list first shows: the older ones
// stand as empty boxes of their guessed height, and each is drawn once the user scrolls near it,
// and stays drawn. Opening a full channel then costs what its end shows, not its whole history.
import { useEffect, useState, type RefObject } from 'react';
import type { MessageBlock } from './messageBlocks';

/** Blocks drawn when the list first shows messages: with full blocks, at least the last 51 rows. */
export const BLOCKS_DRAWN_AT_FIRST = 2;
/** How near the shown part of the list, in pixels, an undrawn block is drawn. */
const NEAR_PX = 1500;
/** The height an undrawn row is given: the guess of a block out of sight (chat.css) a row. */
export const ROW_GUESS_PX = 62;

/** The class of an undrawn block's box; its `data-key` is the block's key. */
export const UNDRAWN_CLASS = 'chat-block-undrawn';

/**
 * Whether each block of `blocks` is drawn. `anchor` is an element the list holds as a child
 * (its scrolling element is the anchor's parent).
 */
export function useDrawnBlocks(blocks: readonly MessageBlock<unknown>[], anchor: RefObject<HTMLElement | null>) {
  // The keys of the blocks left undrawn when the list first showed; every later block is drawn.
  const [undrawn, setUndrawn] = useState<ReadonlySet<number> | null>(null);
  let hidden = undrawn;
  if (hidden === null && blocks.length > 0) {
    hidden = new Set(blocks.slice(0, -BLOCKS_DRAWN_AT_FIRST).map((block) => block.key));
    setUndrawn(hidden);
  }
  const anyHidden = hidden !== null && hidden.size > 0;

  // Checked on each scroll of the list, never as it first shows: the list is scrolled to its end
  // after that, and the empty boxes at its top are then far from the shown part.
  useEffect(() => {
    const list = anchor.current?.parentElement;
    if (!anyHidden || !list) return undefined;
    const onScroll = () => {
      const shown = list.getBoundingClientRect();
      const near = Array.from(list.querySelectorAll<HTMLElement>(`:scope > .${UNDRAWN_CLASS}`)).filter((box) => {
        const at = box.getBoundingClientRect();
        return at.bottom > shown.top - NEAR_PX && at.top < shown.bottom + NEAR_PX;
      }).map((box) => Number(box.dataset.key));
      if (near.length === 0) return;
      setUndrawn((keys) => {
        const left = new Set(keys);
        for (const key of near) left.delete(key);
        return left;
      });
    };
    list.addEventListener('scroll', onScroll, { passive: true });
    return () => list.removeEventListener('scroll', onScroll);
  }, [anchor, anyHidden]);

  return (block: MessageBlock<unknown>) => !hidden?.has(block.key);
}

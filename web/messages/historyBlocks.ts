// A stored history is cut into blocks of consecutive messages, each its own entry, so a merge
// writes the blocks it changed and not the whole list. The plan keeps every old block whose
// messages (the same objects) still stand together in the new list, and cuts the rest anew.

/** Messages per block written; a block may hold fewer. */
export const BLOCK_SIZE = 50;

export interface HistoryBlock<T> {
  readonly id: string;
  readonly messages: readonly T[];
}

export interface BlockPlan<T> {
  /** The new list's blocks, in order. */
  readonly blocks: HistoryBlock<T>[];
  /** The blocks of `blocks` that are new and must be written. */
  readonly written: HistoryBlock<T>[];
  /** Ids of old blocks no longer in use. */
  readonly dropped: string[];
}

interface Kept<T> {
  readonly block: HistoryBlock<T>;
  readonly start: number;
}

// The old blocks that stand whole, in order and without overlap, in the new list.
function intactBlocks<T extends object>(old: readonly HistoryBlock<T>[], list: readonly T[]): Kept<T>[] {
  const position = new Map<T, number>();
  list.forEach((message, index) => position.set(message, index));
  const kept: Kept<T>[] = [];
  let end = 0;
  for (const block of old) {
    const first = block.messages[0];
    const start = first === undefined ? undefined : position.get(first);
    if (start === undefined || start < end) continue;
    if (block.messages.every((message, offset) => position.get(message) === start + offset)) {
      kept.push({ block, start });
      end = start + block.messages.length;
    }
  }
  return kept;
}

// A block that is not full and borders new messages is cut anew with them, so a run of
// appended messages fills the last block instead of making a block of each.
function withoutPartialEdges<T>(kept: readonly Kept<T>[], length: number): Kept<T>[] {
  return kept.filter(({ block, start }, index) => {
    if (block.messages.length >= BLOCK_SIZE) return true;
    const previousEnd = index === 0 ? 0 : kept[index - 1]!.start + kept[index - 1]!.block.messages.length;
    const nextStart = index === kept.length - 1 ? length : kept[index + 1]!.start;
    return start === previousEnd && start + block.messages.length === nextStart;
  });
}

function cutAround<T>(kept: readonly Kept<T>[], list: readonly T[], newId: () => string): HistoryBlock<T>[] {
  const blocks: HistoryBlock<T>[] = [];
  const cut = (from: number, to: number) => {
    for (let start = from; start < to; start += BLOCK_SIZE) {
      blocks.push({ id: newId(), messages: list.slice(start, Math.min(start + BLOCK_SIZE, to)) });
    }
  };
  let next = 0;
  for (const { block, start } of kept) {
    cut(next, start);
    blocks.push(block);
    next = start + block.messages.length;
  }
  cut(next, list.length);
  return blocks;
}

/** How `list` is stored given the old blocks; `newId` names each new block. */
export function planBlocks<T extends object>(
  old: readonly HistoryBlock<T>[],
  list: readonly T[],
  newId: () => string,
): BlockPlan<T> {
  const kept = withoutPartialEdges(intactBlocks(old, list), list.length);
  let blocks = cutAround(kept, list, newId);
  // Many small blocks left by scattered changes: the whole list is cut anew.
  if (blocks.length > 2 * Math.ceil(list.length / BLOCK_SIZE) + 2) blocks = cutAround([], list, newId);
  const oldIds = new Set(old.map((block) => block.id));
  const newIds = new Set(blocks.map((block) => block.id));
  return {
    blocks,
    written: blocks.filter((block) => !oldIds.has(block.id)),
    dropped: old.filter((block) => !newIds.has(block.id)).map((block) => block.id),
  };
}

// A long message list is shown in blocks of rows. A block whose messages are the same objects as
// before is the same block object, so its memoised view compares once and none of its rows is
// visited; a new message at the end changes only the last block, and the oldest message dropped
// from a full history only the first.

/** The most messages a block starts with; a block grows no further, the next message starts a new one. */
export const BLOCK_SIZE = 50;

export interface MessageBlock<T> {
  /** Stable while the block lives: the React key of its view. */
  readonly key: number;
  readonly messages: readonly T[];
}

type Identified = { readonly id?: unknown };

/**
 * `messages` cut into blocks of at most `size`, keeping the cuts of `previous`: a message that
 * started a block still starts one. A block continues the previous block its first message was
 * in (taking its key), and is that very block when it holds the same message objects.
 */
export function groupBlocks<T extends Identified>(
  previous: readonly MessageBlock<T>[],
  messages: readonly T[],
  size = BLOCK_SIZE,
): MessageBlock<T>[] {
  const blockOf = new Map<unknown, MessageBlock<T>>();
  let nextKey = 0;
  for (const block of previous) {
    for (const message of block.messages) blockOf.set(message.id, block);
    nextKey = Math.max(nextKey, block.key + 1);
  }
  const blocks: MessageBlock<T>[] = [];
  const usedKeys = new Set<number>();
  let current: T[] = [];

  const close = () => {
    if (current.length === 0) return;
    const origin = blockOf.get(current[0]!.id);
    const key = origin && !usedKeys.has(origin.key) ? origin.key : nextKey++;
    usedKeys.add(key);
    const same = origin?.key === key && origin.messages.length === current.length
      && origin.messages.every((message, index) => message === current[index]);
    blocks.push(same ? origin : { key, messages: current });
    current = [];
  };

  for (const message of messages) {
    const startsBlock = blockOf.get(message.id)?.messages[0]!.id === message.id;
    if (current.length === size || (current.length > 0 && startsBlock)) close();
    current.push(message);
  }
  close();
  return blocks;
}

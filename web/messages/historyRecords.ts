// How a chat history lies in the local store. "history:<user>:<key>" holds an index
// { rev, blocks } naming the blocks, each under "history-block:<block>:<user>:<key>"; earlier
// versions kept the whole list there, which still reads and is replaced by the next write.
// The last histories read or written stay in memory with their index's rev, so a merge reads
// only the index while nothing else wrote the history.
import { readEntriesThen, writeEntriesIf, type WriteOutcome } from '../core/localStore';
import { planBlocks, type HistoryBlock } from './historyBlocks';

/** The least a message needs here: the store reads only `id` and `created_at`, and keeps the rest. */
export type HistoryMessage = { readonly id?: unknown; readonly created_at?: unknown };

interface Layout<T> {
  readonly rev: string;
  readonly blocks: readonly HistoryBlock<T>[];
}

export interface StoredHistory<T> {
  readonly messages: T[];
  /** The value under the deleted key, as stored, when it was asked for. */
  readonly deleted: unknown;
  readonly layout: Layout<T>;
}

const historyEntryKey = (userId: string, key: string) => `history:${userId}:${key}`;
export const deletedEntryKey = (userId: string, key: string) => `deleted:${userId}:${key}`;
const blockEntryKey = (block: string, userId: string, key: string) => `history-block:${block}:${userId}:${key}`;

// Block ids and revs: unique to this page, and apart from those of other pages of the same store.
const PAGE_TOKEN = Math.random().toString(36).slice(2, 10);
let issued = 0;
const newId = () => `${PAGE_TOKEN}.${(issued += 1).toString(36)}`;

const NO_LAYOUT: Layout<never> = { rev: '', blocks: [] };

// Histories in memory, the one used last at the end.
const MEMORY_LIMIT = 16;
const memory = new Map<string, Layout<HistoryMessage>>();

function remember(queueKey: string, layout: Layout<HistoryMessage>): void {
  memory.delete(queueKey);
  memory.set(queueKey, layout);
  if (memory.size > MEMORY_LIMIT) memory.delete(memory.keys().next().value as string);
}

export function requireList(value: unknown, what: string): unknown[] {
  if (!Array.isArray(value)) throw new TypeError(`${what} is not a list`);
  return value;
}

export function requireRecords(value: unknown, what: string): HistoryMessage[] {
  const list = requireList(value, what);
  for (const item of list) {
    if (typeof item !== 'object' || item === null || Array.isArray(item)) {
      throw new TypeError(`${what} is not a list of records`);
    }
  }
  return list as HistoryMessage[];
}

type Index = { rev: string; blocks: string[] };

// The stored index, or the whole list of an earlier version, or nothing. No entry, or an empty
// text, 0 or false, counts as no history.
function indexOf(stored: unknown): Index | unknown[] | undefined {
  if (!stored) return undefined;
  if (Array.isArray(stored)) return stored;
  const index = stored as Partial<Index>;
  if (typeof index.rev !== 'string' || !Array.isArray(index.blocks) || !index.blocks.every((id) => typeof id === 'string')) {
    throw new TypeError('stored history is not a list');
  }
  return index as Index;
}

const joined = <T>(blocks: readonly HistoryBlock<T>[]): T[] => blocks.flatMap((block) => block.messages);

/**
 * One history as stored, read in one transaction with its deleted entry when `withDeleted`.
 * Fails only when a stored value has the wrong shape.
 */
export async function readHistory<T extends HistoryMessage>(
  userId: string,
  key: string,
  withDeleted: boolean,
): Promise<StoredHistory<T>> {
  const queueKey = `${userId}:${key}`;
  const known = memory.get(queueKey) as Layout<T> | undefined;
  const first = [historyEntryKey(userId, key), ...(withDeleted ? [deletedEntryKey(userId, key)] : [])];
  let shapeError: unknown;
  // The blocks are read only when the index is not the one in memory.
  const [[storedIndex, deleted], storedBlocks] = await readEntriesThen(first, ([stored]) => {
    try {
      const index = indexOf(stored);
      if (index === undefined || Array.isArray(index) || index.rev === known?.rev) return [];
      return index.blocks.map((block) => blockEntryKey(block, userId, key));
    } catch (error) {
      shapeError = error;
      return [];
    }
  });
  if (shapeError !== undefined) throw shapeError;
  const index = indexOf(storedIndex);
  if (index === undefined) return { messages: [], deleted, layout: NO_LAYOUT };
  if (Array.isArray(index)) {
    return { messages: requireRecords(index, 'stored history') as T[], deleted, layout: NO_LAYOUT };
  }
  if (known && index.rev === known.rev) return { messages: joined(known.blocks), deleted, layout: known };
  const blocks = index.blocks.map((id, at) => ({
    id,
    // A block missing (another page of the store removed it) counts as empty.
    messages: storedBlocks[at] === undefined ? [] : requireRecords(storedBlocks[at], 'stored history') as T[],
  }));
  const layout = { rev: index.rev, blocks };
  remember(queueKey, layout);
  return { messages: joined(blocks), deleted, layout };
}

// The rev of a stored index; no history, and a whole list of an earlier version, have none.
function revOf(stored: unknown): string {
  const rev = stored !== null && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Partial<Index>).rev : undefined;
  return typeof rev === 'string' ? rev : '';
}

/**
 * Stores `messages` as the history, writing only the blocks that differ from `layout` (what
 * was read), in one transaction; settles once it has ended. It stores nothing and answers
 * "changed" when the index is no longer the one read: another page of the store wrote the
 * history meanwhile, and the blocks this write would remove may be named by that page's index.
 */
async function writeHistory<T extends HistoryMessage>(
  userId: string,
  key: string,
  layout: Layout<T>,
  messages: readonly T[],
): Promise<WriteOutcome> {
  const plan = planBlocks(layout.blocks as readonly HistoryBlock<object>[], messages as readonly object[], newId);
  const index: Index = { rev: newId(), blocks: plan.blocks.map((block) => block.id) };
  const outcome = await writeEntriesIf(
    historyEntryKey(userId, key),
    (stored) => revOf(stored) === layout.rev,
    [
      ...plan.written.map((block) => [blockEntryKey(block.id, userId, key), block.messages] as const),
      [historyEntryKey(userId, key), index],
    ],
    plan.dropped.map((block) => blockEntryKey(block, userId, key)),
  );
  const queueKey = `${userId}:${key}`;
  // After any other outcome the next read takes the history from the store again.
  if (outcome === 'stored') remember(queueKey, { rev: index.rev, blocks: plan.blocks as HistoryBlock<HistoryMessage>[] });
  else memory.delete(queueKey);
  return outcome;
}

// Rounds of one update while other pages keep writing the same history; past them the result
// is answered unstored, as after a failed write.
const UPDATE_ROUNDS = 8;

/**
 * Reads one history (with its deleted entry when `withDeleted`), stores what `change` makes of
 * it and answers that. Another page's write between the read and the write makes it read and
 * change again, so the two never lose each other's messages.
 */
export async function updateHistory<T extends HistoryMessage>(
  userId: string,
  key: string,
  withDeleted: boolean,
  change: (stored: StoredHistory<T>) => T[],
): Promise<T[]> {
  for (let round = 1; ; round += 1) {
    const stored = await readHistory<T>(userId, key, withDeleted);
    const history = change(stored);
    if ((await writeHistory(userId, key, stored.layout, history)) !== 'changed' || round === UPDATE_ROUNDS) return history;
  }
}

// The chat histories in the page's local store: per user and chat the newest 2,000 messages
// sorted by time, and the ids deleted there, which never come back.
import { readEntries, storeGet, storePut } from '../core/localStore';
import type { ChatMessage } from '../core/protocol';

/** The least a message needs here: the store reads only `id` and `created_at`, and keeps the rest. */
type HistoryMessage = { readonly id?: unknown; readonly created_at?: unknown };

const HISTORY_LIMIT = 2000;

const historyEntryKey = (userId: string, key: string) => `history:${userId}:${key}`;
const deletedEntryKey = (userId: string, key: string) => `deleted:${userId}:${key}`;

/** History key of a chat scope: "direct:<id>" keeps its chat under "dm:<id>", "room:<id>" under the room id. */
export function historyKeyOfScope(scope: string): string {
  return scope.startsWith('direct:') ? `dm:${scope.slice('direct:'.length)}` : scope.slice(5);
}

// Per history (user id + ":" + history key): the last job queued, while any job is pending.
const historyQueues = new Map<string, Promise<unknown>>();

/** The stored history list of one chat, or an empty list. */
export async function loadHistory<T extends HistoryMessage = ChatMessage>(
  userId: string | number,
  key: string,
): Promise<T[]> {
  return historyOf<T>(await storeGet(historyEntryKey(String(userId), key)));
}

// No entry, or an empty text, 0 or false, counts as no history.
function historyOf<T>(stored: unknown): T[] {
  return stored ? (stored as T[]) : [];
}

function requireList(value: unknown, what: string): unknown[] {
  if (!Array.isArray(value)) throw new TypeError(`${what} is not a list`);
  return value;
}

function requireRecords(value: unknown, what: string): HistoryMessage[] {
  const list = requireList(value, what);
  for (const item of list) {
    if (typeof item !== 'object' || item === null || Array.isArray(item)) {
      throw new TypeError(`${what} is not a list of records`);
    }
  }
  return list as HistoryMessage[];
}

function deletedOf(stored: unknown): unknown[] {
  return stored ? requireList(stored, 'stored deleted list') : [];
}

async function loadDeleted(userId: string, key: string): Promise<unknown[]> {
  return deletedOf(await storeGet(deletedEntryKey(userId, key)));
}

// A created_at that does not parse sorts as the earliest time, all such messages alike, so the
// order stays consistent and the cut to the newest messages drops them first.
const UNREADABLE_TIME = Number.NEGATIVE_INFINITY;

function sortTime(message: HistoryMessage): number {
  const value = message.created_at;
  if (typeof value !== 'string') return UNREADABLE_TIME;
  const time = Date.parse(value);
  return Number.isNaN(time) ? UNREADABLE_TIME : time;
}

/** Earliest first; equal times keep their order in `messages`. */
function sortByTime<T extends HistoryMessage>(messages: T[]): T[] {
  const times = messages.map(sortTime);
  // Mostly the list is in order already: the stored part is sorted, new messages are the newest.
  if (times.every((time, index) => index === 0 || times[index - 1]! <= time)) return messages;
  const order = messages.map((_, index) => index);
  order.sort((a, b) => {
    const ta = times[a]!;
    const tb = times[b]!;
    return ta < tb ? -1 : ta > tb ? 1 : a - b;
  });
  return order.map((index) => messages[index]!);
}

async function applyHistoryMerge<T extends HistoryMessage>(userId: string, key: string, messages: readonly T[]): Promise<T[]> {
  const given = requireRecords(messages, 'messages') as T[];
  // The history and the deleted list are read together, in one transaction.
  const [storedHistory, storedDeleted] = await readEntries([historyEntryKey(userId, key), deletedEntryKey(userId, key)]);
  const stored = requireRecords(historyOf<T>(storedHistory), 'stored history') as T[];

  // The given copy wins and takes the place of the first copy with the same id.
  const byId = new Map<unknown, T>();
  for (const message of stored) byId.set(message.id, message);
  for (const message of given) byId.set(message.id, message);

  const deleted = new Set(deletedOf(storedDeleted));
  const kept: T[] = [];
  for (const message of byId.values()) if (!deleted.has(message.id)) kept.push(message);

  const sorted = sortByTime(kept);
  const history = sorted.length > HISTORY_LIMIT ? sorted.slice(sorted.length - HISTORY_LIMIT) : sorted;
  await storePut(historyEntryKey(userId, key), history);
  return history;
}

async function applyDeletion<T extends HistoryMessage>(userId: string, key: string, ids: readonly unknown[]): Promise<T[]> {
  const newIds = requireList(ids, 'ids');
  const deleted = new Set(await loadDeleted(userId, key));
  for (const id of newIds) deleted.add(id);
  // Stored before the history, so a marked id stays out even if the history write fails.
  await storePut(deletedEntryKey(userId, key), Array.from(deleted));

  const stored = requireRecords(await loadHistory(userId, key), 'stored history') as T[];
  const history = stored.filter((message) => !deleted.has(message.id));
  await storePut(historyEntryKey(userId, key), history);
  return history;
}

/** Runs jobs of one history one after another; a failed job does not stop the next. */
function enqueue<R>(queueKey: string, job: () => Promise<R>): Promise<R> {
  const previous = historyQueues.get(queueKey);
  const run = previous ? previous.then(job, job) : job();
  historyQueues.set(queueKey, run);
  const forget = () => {
    if (historyQueues.get(queueKey) === run) historyQueues.delete(queueKey);
  };
  run.then(forget, forget);
  return run;
}

/** Merges messages into one chat's stored history and answers the whole history afterwards. */
export function mergeHistory<T extends HistoryMessage = ChatMessage>(
  userId: string | number,
  key: string,
  messages: readonly T[],
): Promise<T[]> {
  const user = String(userId);
  return enqueue(`${user}:${key}`, () => applyHistoryMerge(user, key, messages));
}

/** Marks ids deleted in one chat and answers the history without them. */
export function markDeleted<T extends HistoryMessage = ChatMessage>(
  userId: string | number,
  key: string,
  ids: readonly unknown[],
): Promise<T[]> {
  const user = String(userId);
  return enqueue(`${user}:${key}`, () => applyDeletion<T>(user, key, ids));
}

// The chat histories in the page's local store: per user and chat the newest 2,000 messages
// sorted by time, and the ids deleted there, which never come back.
import { storeGet, storePut } from '../core/localStore';
import type { ChatMessage } from '../core/protocol';
import { deletedEntryKey, readHistory, requireList, requireRecords, updateHistory, type HistoryMessage } from './historyRecords';
import { sameValue } from './sameValue';

const HISTORY_LIMIT = 2000;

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
  return (await readHistory<T>(String(userId), key, false)).messages;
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

// A date this far ahead of the page's clock (a server whose clock ran ahead, or a hostile one)
// counts as the time the message was first stored: a message new to the history's as now, a
// stored one's (also when it is given again) as that of the message stored before it, so it
// keeps the place it was filed at. Such dates never push later messages out of the newest
// 2,000, nor do they bury them when the server sends them again.
const AHEAD_LIMIT_MS = 86_400_000;

function sortTimes(messages: readonly HistoryMessage[], arrived: ReadonlySet<unknown>, now: number): number[] {
  let previous = UNREADABLE_TIME;
  return messages.map((message) => {
    const time = sortTime(message);
    previous = time <= now + AHEAD_LIMIT_MS ? time : arrived.has(message.id) ? now : previous;
    return previous;
  });
}

/** Earliest first by `times`; equal times keep their order in `messages`. */
function sortByTime<T extends HistoryMessage>(messages: T[], times: readonly number[]): T[] {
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

/**
 * The newest 2,000 of a sorted list. The given messages just came (received, or the echo of the
 * user's own): the cut takes every other message before one of them, whatever their dates.
 */
function newest<T extends HistoryMessage>(sorted: T[], given: ReadonlySet<unknown>): T[] {
  const excess = sorted.length - HISTORY_LIMIT;
  if (excess <= 0) return sorted;
  const others = sorted.reduce((count, message) => count + (given.has(message.id) ? 0 : 1), 0);
  let dropOthers = Math.min(excess, others);
  let dropGiven = excess - dropOthers;
  return sorted.filter((message) => {
    if (given.has(message.id)) return dropGiven-- <= 0;
    return dropOthers-- <= 0;
  });
}

async function applyHistoryMerge<T extends HistoryMessage>(userId: string, key: string, messages: readonly T[]): Promise<T[]> {
  const given = requireRecords(messages, 'messages') as T[];
  // The history and the deleted list are read together, in one transaction.
  return updateHistory<T>(userId, key, true, ({ messages: stored, deleted: storedDeleted }) => {
    // The given copy wins and takes the place of the first copy with the same id; one equal to
    // the stored copy leaves the stored object, so its block need not be written again.
    const byId = new Map<unknown, T>();
    for (const message of stored) byId.set(message.id, message);
    for (const message of given) {
      const before = byId.get(message.id);
      byId.set(message.id, before !== undefined && sameValue(before, message) ? before : message);
    }

    const deleted = new Set(deletedOf(storedDeleted));
    const kept: T[] = [];
    for (const message of byId.values()) if (!deleted.has(message.id)) kept.push(message);

    // A message whose date does not read cannot be placed: the cut still takes it first.
    const givenIds = new Set(given.filter((message) => sortTime(message) !== UNREADABLE_TIME).map((message) => message.id));
    const storedIds = new Set(stored.map((message) => message.id));
    const arrived = new Set([...givenIds].filter((id) => !storedIds.has(id)));
    return newest(sortByTime(kept, sortTimes(kept, arrived, Date.now())), givenIds);
  });
}

async function applyDeletion<T extends HistoryMessage>(userId: string, key: string, ids: readonly unknown[]): Promise<T[]> {
  const newIds = requireList(ids, 'ids');
  const deleted = new Set(await loadDeleted(userId, key));
  for (const id of newIds) deleted.add(id);
  // Stored before the history, so a marked id stays out even if the history write fails.
  await storePut(deletedEntryKey(userId, key), Array.from(deleted));
  return updateHistory<T>(userId, key, false, ({ messages: stored }) => stored.filter((message) => !deleted.has(message.id)));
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

// The web client's persistent cache: one IndexedDB database with one key-value object store,
// plus the local-storage key naming the account whose workspace record was saved last.
// Storage failures never reach the user: a failed read yields nothing, a failed write is dropped.
import type { Bootstrap, ChatMessage } from '../core/protocol';
import { withUsableIceServers, withoutIceCredentials } from './iceCache';

/** The least a message needs here: the store reads only `id` and `created_at`, and keeps the rest. */
type HistoryMessage = { readonly id?: unknown; readonly created_at?: unknown };

const DATABASE_NAME = 'quorvane-local';
const DATABASE_VERSION = 1;
const STATE_STORE = 'state';
const ACCOUNT_KEY = 'quorvane.account';
const HISTORY_LIMIT = 2000;

/** Keys of the "state" object store; every pattern of the database lives here. */
const bootstrapKey = (userId: string) => `bootstrap:${userId}`;
const historyEntryKey = (userId: string, key: string) => `history:${userId}:${key}`;
const deletedEntryKey = (userId: string, key: string) => `deleted:${userId}:${key}`;

/** Key of the group-call labels (call id -> label text) that this device gave for one user. */
export function callLabelsKey(userId: string | number): string {
  return `call-labels:${String(userId)}`;
}

/** History key of a chat scope: "direct:<id>" keeps its chat under "dm:<id>", "room:<id>" under the room id. */
export function historyKeyOfScope(scope: string): string {
  return scope.startsWith('direct:') ? `dm:${scope.slice('direct:'.length)}` : scope.slice(5);
}

// One opening per page, kept whatever its outcome: a failed opening is not tried again.
let localStorePromise: Promise<IDBDatabase> | undefined;

// Per history (user id + ":" + history key): the last job queued, while any job is pending.
const historyQueues = new Map<string, Promise<unknown>>();

export function openLocalStore(): Promise<IDBDatabase> {
  if (!localStorePromise) {
    localStorePromise = new Promise<IDBDatabase>((resolve, reject) => {
      const factory: IDBFactory | undefined = globalThis.indexedDB;
      if (!factory) throw new Error('IndexedDB is not available');
      const request = factory.open(DATABASE_NAME, DATABASE_VERSION);
      request.onupgradeneeded = () => {
        request.result.createObjectStore(STATE_STORE);
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error ?? new Error('IndexedDB open failed'));
    });
  }
  return localStorePromise;
}

/** The stored values of `keys`, read in one transaction; undefined for a missing entry or any failure. */
async function readEntries(keys: readonly string[]): Promise<unknown[]> {
  try {
    const db = await openLocalStore();
    return await new Promise<unknown[]>((resolve) => {
      const state = db.transaction(STATE_STORE, 'readonly').objectStore(STATE_STORE);
      const values: unknown[] = keys.map(() => undefined);
      let pending = keys.length;
      keys.forEach((key, index) => {
        const request = state.get(key);
        request.onsuccess = () => {
          values[index] = request.result;
          pending -= 1;
          if (pending === 0) resolve(values);
        };
        request.onerror = () => resolve(keys.map(() => undefined));
      });
    });
  } catch {
    return keys.map(() => undefined);
  }
}

/** The stored value, or undefined when there is no entry or anything failed. */
export async function storeGet(key: string): Promise<unknown> {
  const [value] = await readEntries([key]);
  return value;
}

/** Writes one entry; true only when the write transaction committed. */
async function writeEntry(key: string, value: unknown): Promise<boolean> {
  try {
    const db = await openLocalStore();
    return await new Promise<boolean>((resolve) => {
      // A cache: the commit need not wait for the disk flush.
      const transaction = db.transaction(STATE_STORE, 'readwrite', { durability: 'relaxed' });
      transaction.oncomplete = () => resolve(true);
      // A failed request aborts the transaction; it has ended only then.
      transaction.onabort = () => resolve(false);
      transaction.objectStore(STATE_STORE).put(value, key);
    });
  } catch {
    return false;
  }
}

/** Settles once the write has ended, whether or not it succeeded. */
export async function storePut(key: string, value: unknown): Promise<void> {
  await writeEntry(key, value);
}

/**
 * Caches the record under its user's id, then names that user in "quorvane.account".
 * Fails only when the local-storage key cannot be written. The key is written only after the
 * record was stored, so it never names an account whose record is missing.
 */
export async function saveBootstrap(record: Bootstrap): Promise<void> {
  const userId = String(record.user.id);
  const stored = await writeEntry(bootstrapKey(userId), withoutIceCredentials(record));
  if (stored) localStorage.setItem(ACCOUNT_KEY, userId);
}

/**
 * The cached record of the account being connected (`userId`), or undefined. A record saved
 * for another account is never answered, so one account never sees another's workspace.
 */
export async function loadCachedBootstrap<T extends Bootstrap = Bootstrap>(
  userId: string | number | null | undefined,
): Promise<T | undefined> {
  let account: string | null;
  try {
    account = localStorage.getItem(ACCOUNT_KEY);
  } catch {
    return undefined;
  }
  if (!account || userId === null || userId === undefined || String(userId) !== account) return undefined;
  const record = await storeGet(bootstrapKey(account));
  return record ? (withUsableIceServers(record as T) as T) : undefined;
}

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

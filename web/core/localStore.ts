// The web client's persistent cache: one IndexedDB database with one key-value object store,
// plus the local-storage key naming the account whose workspace record was saved last.
// Storage failures never reach the user: a failed read yields nothing, a failed write is dropped.
import type { Bootstrap } from './protocol';
import { withUsableIceServers, withoutIceCredentials } from './iceCache';

const DATABASE_NAME = 'quorvane-local';
const DATABASE_VERSION = 1;
const STATE_STORE = 'state';
const ACCOUNT_KEY = 'quorvane.account';

const bootstrapKey = (userId: string) => `bootstrap:${userId}`;

// One opening per page, kept whatever its outcome: a failed opening is not tried again.
let localStorePromise: Promise<IDBDatabase> | undefined;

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

/**
 * The stored values of `keys`, then those of the keys that `follow` names from them, all read
 * in one transaction, so no write comes between the two; undefined for a missing entry, and
 * for every entry on any failure.
 */
export async function readEntriesThen(
  keys: readonly string[],
  follow: (values: readonly unknown[]) => readonly string[],
): Promise<[unknown[], unknown[]]> {
  const nothing = (): [unknown[], unknown[]] => [keys.map(() => undefined), []];
  try {
    const db = await openLocalStore();
    return await new Promise<[unknown[], unknown[]]>((resolve) => {
      const state = db.transaction(STATE_STORE, 'readonly').objectStore(STATE_STORE);
      let failed = false;
      const getAll = (names: readonly string[], done: (values: unknown[]) => void) => {
        const values: unknown[] = names.map(() => undefined);
        let pending = names.length;
        if (pending === 0) done(values);
        names.forEach((key, index) => {
          const request = state.get(key);
          request.onsuccess = () => {
            values[index] = request.result;
            pending -= 1;
            if (pending === 0 && !failed) done(values);
          };
          request.onerror = () => {
            if (!failed) resolve(nothing());
            failed = true;
          };
        });
      };
      getAll(keys, (first) => {
        let more: readonly string[];
        try {
          more = follow(first);
        } catch {
          resolve(nothing());
          return;
        }
        getAll(more, (second) => resolve([first, second]));
      });
    });
  } catch {
    return nothing();
  }
}

/** The stored values of `keys`, read in one transaction; undefined for a missing entry or any failure. */
export async function readEntries(keys: readonly string[]): Promise<unknown[]> {
  return (await readEntriesThen(keys, () => []))[0];
}

/** The stored value, or undefined when there is no entry or anything failed. */
export async function storeGet(key: string): Promise<unknown> {
  const [value] = await readEntries([key]);
  return value;
}

/** How a guarded write ended: committed, refused since the guarded entry changed, or failed. */
export type WriteOutcome = 'stored' | 'changed' | 'failed';

interface WriteGuard {
  readonly key: string;
  readonly unchanged: (value: unknown) => boolean;
}

async function write(
  guard: WriteGuard | null,
  puts: ReadonlyArray<readonly [string, unknown]>,
  removals: readonly string[],
): Promise<WriteOutcome> {
  try {
    const db = await openLocalStore();
    return await new Promise<WriteOutcome>((resolve) => {
      // A cache: the commit need not wait for the disk flush.
      const transaction = db.transaction(STATE_STORE, 'readwrite', { durability: 'relaxed' });
      let changed = false;
      transaction.oncomplete = () => resolve('stored');
      // A failed request aborts the transaction; it has ended only then.
      transaction.onabort = () => resolve(changed ? 'changed' : 'failed');
      const state = transaction.objectStore(STATE_STORE);
      const fill = () => {
        try {
          for (const [key, value] of puts) state.put(value, key);
          for (const key of removals) state.delete(key);
        } catch {
          // A value that cannot be stored: nothing of the transaction stays.
          transaction.abort();
        }
      };
      if (!guard) {
        fill();
        return;
      }
      const request = state.get(guard.key);
      request.onsuccess = () => {
        changed = !guard.unchanged(request.result);
        if (changed) transaction.abort();
        else fill();
      };
    });
  } catch {
    return 'failed';
  }
}

/**
 * Writes `puts` and removes `removals` in one transaction, all or nothing; true only when it
 * committed.
 */
export async function writeEntries(
  puts: ReadonlyArray<readonly [string, unknown]>,
  removals: readonly string[] = [],
): Promise<boolean> {
  return (await write(null, puts, removals)) === 'stored';
}

/**
 * As `writeEntries`, only while the value under `key` passes `unchanged`. The look is in the
 * write's own transaction, so no other page of the store writes between the two.
 */
export function writeEntriesIf(
  key: string,
  unchanged: (value: unknown) => boolean,
  puts: ReadonlyArray<readonly [string, unknown]>,
  removals: readonly string[] = [],
): Promise<WriteOutcome> {
  return write({ key, unchanged }, puts, removals);
}

const writeEntry = (key: string, value: unknown) => writeEntries([[key, value]]);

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

/** The account whose record was saved last, or null when none is named or storage fails. */
function recordedAccount(): string | null {
  try {
    return localStorage.getItem(ACCOUNT_KEY);
  } catch {
    return null;
  }
}

/**
 * The cached record of the account being connected (`userId`), or undefined. A record saved
 * for another account is never answered, so one account never sees another's workspace.
 */
export async function loadCachedBootstrap<T extends Bootstrap = Bootstrap>(
  userId: string | number | null | undefined,
): Promise<T | undefined> {
  const account = recordedAccount();
  if (!account || userId === null || userId === undefined || String(userId) !== account) return undefined;
  const record = await storeGet(bootstrapKey(account));
  return record ? (withUsableIceServers(record as T) as T) : undefined;
}

/** The record saved last, whichever account it is of (the caller checks it is the one wanted). */
export function loadLastSavedBootstrap<T extends Bootstrap = Bootstrap>(): Promise<T | undefined> {
  return loadCachedBootstrap<T>(recordedAccount());
}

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

/** The stored values of `keys`, read in one transaction; undefined for a missing entry or any failure. */
export async function readEntries(keys: readonly string[]): Promise<unknown[]> {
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

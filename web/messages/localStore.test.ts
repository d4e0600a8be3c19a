import { IDBFactory, IDBObjectStore } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { ChatMessage } from '../core/protocol';
import { BLOCK_SIZE } from './historyBlocks';

type Store = typeof import('../core/localStore') & typeof import('./localStore');
type Msg = ChatMessage;

const minute = (n: number) => new Date(Date.UTC(2026, 0, 1, 0, 0) + n * 60_000).toISOString();
// Ids are compared as the JSON values they are, so tests also use numbers.
const msg = (id: string | number, at: number, body = `text ${String(id)}`): Msg => ({
  id: id as string, room_id: 'r1', user_id: '1', username: 'anna', body, created_at: minute(at), extra: 'kept',
});
const last = <T>(list: readonly T[]): T => list[list.length - 1]!;
const ids = (list: readonly { id?: unknown }[]) => list.map((m) => m.id);

const USER = '7';
const KEY = 'r1';

// Another page of the same database: modules with no opening, queues or histories in memory.
async function nextPage(): Promise<Store> {
  vi.resetModules();
  // The history rules over the page's own key-value store, both fresh.
  return { ...(await import('../core/localStore')), ...(await import('./localStore')) };
}

// A fresh page: new database factory, empty local storage, and a module with no opening or queues yet.
async function freshPage(withIndexedDb = true): Promise<Store> {
  vi.stubGlobal('indexedDB', withIndexedDb ? new IDBFactory() : undefined);
  localStorage.clear();
  return nextPage();
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('history', () => {
  let s: Store;
  beforeEach(async () => {
    s = await freshPage();
  });

  const cases: Array<[string, (s: Store) => Promise<void>]> = [
    ['an empty merge still filters, sorts and cuts the stored history', async (s) => {
      const stored = [msg('late', 3000), ...Array.from({ length: 2001 }, (_, i) => msg(i, i)), msg('gone', 5)];
      await s.storePut(`history:${USER}:${KEY}`, stored);
      await s.storePut(`deleted:${USER}:${KEY}`, ['gone']);
      const merged = await s.mergeHistory<Msg>(USER, KEY, []);
      expect(merged).toHaveLength(2000);
      expect(merged[0]!.id).toBe(2);
      expect(last(merged).id).toBe('late');
      expect(ids(merged)).not.toContain('gone');
      expect(await s.loadHistory(USER, KEY)).toEqual(merged);
    }],
    ['a deleted id stays out when it arrives again', async (s) => {
      await s.mergeHistory(USER, KEY, [msg('a', 1), msg('b', 2)]);
      expect(ids(await s.markDeleted(USER, KEY, ['a']))).toEqual(['b']);
      expect(ids(await s.mergeHistory(USER, KEY, [msg('a', 1), msg('c', 3)]))).toEqual(['b', 'c']);
    }],
    ['a repeated id in one batch: the last copy wins at the place of the stored copy', async (s) => {
      await s.mergeHistory(USER, KEY, [msg('a', 1, 'old')]);
      const merged = await s.mergeHistory(USER, KEY, [msg('b', 1, 'b1'), msg('a', 1, 'a1'), msg('b', 1, 'b2'), msg('a', 1, 'a2')]);
      expect(merged.map((m) => m.body)).toEqual(['a2', 'b2']);
    }],
    ['a repeated id in one batch without a stored copy takes the place of its first copy', async (s) => {
      const merged = await s.mergeHistory(USER, KEY, [msg('x', 1, 'x1'), msg('y', 1), msg('x', 1, 'x2')]);
      expect(merged.map((m) => m.body)).toEqual(['x2', 'text y']);
    }],
    ['equal times keep the stored message before the new one', async (s) => {
      await s.mergeHistory(USER, KEY, [msg('stored', 10)]);
      expect(ids(await s.mergeHistory(USER, KEY, [msg('new', 10), msg('earlier', 9)]))).toEqual(['earlier', 'stored', 'new']);
    }],
    ['2,001 messages after a merge drop the earliest', async (s) => {
      await s.mergeHistory(USER, KEY, Array.from({ length: 2000 }, (_, i) => msg(i, i + 1)));
      const merged = await s.mergeHistory(USER, KEY, [msg('newest', 5000)]);
      expect(merged).toHaveLength(2000);
      expect(merged[0]!.id).toBe(1);
      expect(last(merged).id).toBe('newest');
    }],
    ['an unreadable created_at sorts first, so the cut never drops a newer message for it', async (s) => {
      await s.mergeHistory(USER, KEY, Array.from({ length: 2000 }, (_, i) => msg(i, i + 1)));
      const broken = [{ id: 'bad1', created_at: 'not a date' }, { id: 'bad2' }] as unknown as Msg[];
      const merged = await s.mergeHistory(USER, KEY, [...broken, msg('newest', 5000)]);
      expect(ids(merged)).not.toContain('bad1');
      expect(ids(merged)).not.toContain('bad2');
      expect(merged).toHaveLength(2000);
      expect(merged[0]!.id).toBe(1);
      expect(last(merged).id).toBe('newest');
      const small = await s.mergeHistory(USER, 'r2', [msg('m', 1), ...broken]);
      expect(ids(small)).toEqual(['bad1', 'bad2', 'm']);
    }],
    ['the number 5 and the text "5" are different ids', async (s) => {
      await s.mergeHistory(USER, KEY, [msg(5, 1), msg('5', 2)]);
      expect(ids(await s.markDeleted(USER, KEY, ['5']))).toEqual([5]);
    }],
    ['a deletion on a chat without history stores the ids and an empty history', async (s) => {
      expect(await s.markDeleted(USER, KEY, ['a', 'b'])).toEqual([]);
      expect(await s.storeGet(`deleted:${USER}:${KEY}`)).toEqual(['a', 'b']);
      expect(await s.storeGet(`history:${USER}:${KEY}`)).toMatchObject({ blocks: [] });
      expect(await (await nextPage()).loadHistory(USER, KEY)).toEqual([]);
    }],
    ['marking ids that are already marked keeps the deleted list as it was', async (s) => {
      await s.markDeleted(USER, KEY, ['a', 'b']);
      await s.markDeleted(USER, KEY, ['b', 'c', 'a', 'c']);
      expect(await s.storeGet(`deleted:${USER}:${KEY}`)).toEqual(['a', 'b', 'c']);
    }],
    ['a merge and a deletion started together keep the ids out, in either order', async (s) => {
      const merging = s.mergeHistory(USER, KEY, [msg('a', 1), msg('b', 2)]);
      const deleting = s.markDeleted(USER, KEY, ['a']);
      expect(ids(await merging)).toEqual(['a', 'b']);
      expect(ids(await deleting)).toEqual(['b']);
      const deleting2 = s.markDeleted(USER, KEY, ['c']);
      const merging2 = s.mergeHistory(USER, KEY, [msg('c', 3), msg('d', 4)]);
      await deleting2;
      expect(ids(await merging2)).toEqual(['b', 'd']);
      expect(ids(await s.loadHistory(USER, KEY))).toEqual(['b', 'd']);
    }],
    ['50 merges fired without waiting lose nothing', async (s) => {
      const results = await Promise.all(Array.from({ length: 50 }, (_, i) => s.mergeHistory(USER, KEY, [msg(i, 50 - i)])));
      results.forEach((list, i) => expect(list).toHaveLength(i + 1));
      const history = await s.loadHistory(USER, KEY);
      expect(history).toHaveLength(50);
      expect(history[0]!.id).toBe(49);
    }],
    ['a stored value of the wrong shape fails only that job', async (s) => {
      await s.storePut(`history:${USER}:${KEY}`, { not: 'a list' });
      const broken = s.mergeHistory(USER, KEY, [msg('a', 1)]);
      const other = s.mergeHistory(USER, 'r2', [msg('b', 1)]);
      const repaired = s.storePut(`history:${USER}:${KEY}`, []).then(() => s.mergeHistory(USER, KEY, [msg('c', 1)]));
      await expect(broken).rejects.toThrow(TypeError);
      expect(ids(await other)).toEqual(['b']);
      expect(ids(await repaired)).toEqual(['c']);
      await s.storePut(`deleted:${USER}:${KEY}`, 'oops');
      await expect(s.markDeleted(USER, KEY, ['c'])).rejects.toThrow(TypeError);
      expect(await s.storeGet(`deleted:${USER}:${KEY}`)).toBe('oops');
    }],
    ['given messages that are not a list of records fail that job and the next one runs', async (s) => {
      const bad = s.mergeHistory(USER, KEY, [null] as unknown as Msg[]);
      const notList = s.mergeHistory(USER, KEY, 'abc' as unknown as Msg[]);
      const good = s.mergeHistory(USER, KEY, [msg('a', 1)]);
      await expect(bad).rejects.toThrow(TypeError);
      await expect(notList).rejects.toThrow(TypeError);
      expect(ids(await good)).toEqual(['a']);
    }],
    ['histories of different users are kept apart', async (s) => {
      await s.mergeHistory('1', KEY, [msg('a', 1)]);
      await s.mergeHistory('2', KEY, [msg('b', 1)]);
      expect(ids(await s.loadHistory(1, KEY))).toEqual(['a']);
      expect(ids(await s.loadHistory('2', KEY))).toEqual(['b']);
    }],
    ['unknown fields of a message are stored whole', async (s) => {
      await s.mergeHistory(USER, KEY, [msg('a', 1)]);
      expect(await s.loadHistory(USER, KEY)).toEqual([msg('a', 1)]);
    }],
    ['an empty text, 0 or false under a history key count as no history', async (s) => {
      for (const value of ['', 0, false]) {
        await s.storePut(`history:${USER}:${KEY}`, value);
        expect(await s.loadHistory(USER, KEY)).toEqual([]);
      }
    }],
  ];

  it.each(cases)('%s', async (_name, run) => {
    await run(s);
  });

  it('drops a value that cannot be stored and settles the write', async () => {
    await s.storePut('k', 'before');
    await expect(s.storePut('k', { run: () => 1 })).resolves.toBeUndefined();
    expect(await s.storeGet('k')).toBe('before');
    await expect(s.mergeHistory(USER, KEY, [{ ...msg('a', 1), run: () => 1 }])).resolves.toHaveLength(1);
    expect(await s.loadHistory(USER, KEY)).toEqual([]);
    // What was not stored does not come back with the next merge either.
    expect(ids(await s.mergeHistory(USER, KEY, [msg('b', 2)]))).toEqual(['b']);
  });

  it('opens the database once per page', async () => {
    const open = vi.spyOn(globalThis.indexedDB, 'open');
    await Promise.all([s.loadHistory(USER, KEY), s.mergeHistory(USER, KEY, [msg('a', 1)]), s.storeGet('x')]);
    await s.storePut('y', 1);
    expect(open).toHaveBeenCalledTimes(1);
  });
});

describe('history entries', () => {
  let s: Store;
  beforeEach(async () => {
    s = await freshPage();
  });

  // The messages that puts wrote, counted from the stored lists.
  const spyWrites = () => {
    const put = vi.spyOn(IDBObjectStore.prototype, 'put');
    return () => put.mock.calls.reduce((sum, [value]) => sum + (Array.isArray(value) ? value.length : 0), 0);
  };
  const spyReads = () => {
    const get = vi.spyOn(IDBObjectStore.prototype, 'get');
    return () => get.mock.calls.map(([key]) => String(key));
  };
  const full = () => Array.from({ length: 2000 }, (_, i) => msg(i, i));

  it('a history stored whole by an earlier version reads, merges and stays readable', async () => {
    const old = Array.from({ length: 120 }, (_, i) => msg(i, i));
    await s.storePut(`history:${USER}:${KEY}`, old);
    expect(await s.loadHistory(USER, KEY)).toEqual(old);
    const merged = await s.mergeHistory<Msg>(USER, KEY, [msg('new', 500)]);
    expect(merged).toEqual([...old, msg('new', 500)]);
    expect(Array.isArray(await s.storeGet(`history:${USER}:${KEY}`))).toBe(false);

    const later = await nextPage();
    expect(await later.loadHistory(USER, KEY)).toEqual(merged);
    expect(ids(await later.markDeleted(USER, KEY, [5]))).toEqual(ids(merged).filter((id) => id !== 5));
    expect(await (await nextPage()).loadHistory(USER, KEY)).toEqual(merged.filter((m) => m.id !== (5 as unknown)));
  });

  it.each<[string, Msg[], number]>([
    ['into 250', Array.from({ length: 250 }, (_, i) => msg(i, i)), BLOCK_SIZE],
    ['into a full history', full(), 2 * BLOCK_SIZE],
  ])('one message %s writes a block or two, not the list', async (_name, stored, most) => {
    await s.mergeHistory(USER, KEY, stored);
    const written = spyWrites();
    const merged = await s.mergeHistory<Msg>(USER, KEY, [msg('new', 5000)]);
    expect(written()).toBeGreaterThan(0);
    expect(written()).toBeLessThanOrEqual(most);
    expect(await (await nextPage()).loadHistory(USER, KEY)).toEqual(merged);
  });

  it('a message sent again unchanged writes nothing but the index', async () => {
    await s.mergeHistory(USER, KEY, full());
    const written = spyWrites();
    const merged = await s.mergeHistory<Msg>(USER, KEY, [msg(1990, 1990)]);
    expect(merged).toEqual(full());
    expect(written()).toBe(0);
  });

  it('a merge reads no block back while only this page wrote the history', async () => {
    await s.mergeHistory(USER, KEY, full());
    const reads = spyReads();
    await s.mergeHistory(USER, KEY, [msg('a', 5000)]);
    await s.markDeleted(USER, KEY, ['a']);
    expect(reads().filter((key) => key.startsWith('history-block:'))).toEqual([]);
    // The newest took the place of the oldest, and went again.
    expect(await (await nextPage()).loadHistory(USER, KEY)).toEqual(full().slice(1));
    expect(reads().filter((key) => key.startsWith('history-block:')).length).toBeGreaterThan(0);
  });

  it('two pages that read one index and change two older blocks keep each other\'s messages', async () => {
    // 200 messages in four blocks, two minutes apart: each insert lands in a block of its own.
    const seeded = Array.from({ length: 200 }, (_, i) => msg(i, 2 * i));
    await s.mergeHistory(USER, KEY, seeded);
    const other = await nextPage();
    await Promise.all([s.mergeHistory(USER, KEY, [msg('a', 121)]), other.mergeHistory(USER, KEY, [msg('b', 221)])]);
    const expected = [...seeded.slice(0, 61), msg('a', 121), ...seeded.slice(61, 111), msg('b', 221), ...seeded.slice(111)];
    expect(ids(await (await nextPage()).loadHistory(USER, KEY))).toEqual(ids(expected));
    expect(ids(await s.mergeHistory(USER, KEY, []))).toEqual(ids(expected));
    expect(ids(await other.mergeHistory(USER, KEY, []))).toEqual(ids(expected));
  });

  it('what another page of the store wrote is read from the store', async () => {
    await s.mergeHistory(USER, KEY, [msg('a', 1)]);
    const other = await nextPage();
    await other.mergeHistory(USER, KEY, [msg('b', 2)]);
    expect(ids(await s.mergeHistory(USER, KEY, [msg('c', 3)]))).toEqual(['a', 'b', 'c']);
    await other.storePut(`history:${USER}:${KEY}`, [msg('x', 1)]);
    expect(ids(await s.mergeHistory(USER, KEY, [msg('d', 4)]))).toEqual(['x', 'd']);
    expect(ids(await s.loadHistory(USER, KEY))).toEqual(['x', 'd']);
  });
});

describe('dates ahead of the page\'s clock', () => {
  const YEAR = 365 * 86_400_000;
  const T0 = Date.UTC(2026, 2, 1);
  const dated = (id: string, at: number): Msg => ({ ...msg(id, 0), created_at: new Date(at).toISOString() });
  let s: Store;
  beforeEach(async () => {
    s = await freshPage();
    // Only the wall clock is faked: the store's own timers run as they do.
    vi.useFakeTimers({ toFake: ['Date'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  // The server's clock ran a year ahead for 98 messages, then right again for 3 more; each
  // came in a frame of its own as it was sent.
  async function received(): Promise<Msg[]> {
    const ahead = Array.from({ length: 98 }, (_, i) => dated(`ahead${i}`, T0 + YEAR + i * 1000));
    for (const [i, message] of ahead.entries()) {
      vi.setSystemTime(T0 + i * 1000);
      await s.mergeHistory(USER, KEY, [message]);
    }
    const now = Array.from({ length: 3 }, (_, i) => dated(`now${i}`, T0 + 3_600_000 + i * 1000));
    for (const [i, message] of now.entries()) {
      vi.setSystemTime(T0 + 3_600_000 + i * 1000);
      await s.mergeHistory(USER, KEY, [message]);
    }
    return [...ahead, ...now];
  }

  it('the messages received now stay at the end after any number of reloads', async () => {
    const sent = await received();
    expect(ids((await s.loadHistory(USER, KEY)).slice(-3))).toEqual(['now0', 'now1', 'now2']);
    // Each reload brings the server's history of the room again, the dates as it sent them.
    for (let reload = 1; reload <= 4; reload += 1) {
      vi.setSystemTime(T0 + 3_600_000 + reload * 60_000);
      s = await nextPage();
      const merged = await s.mergeHistory(USER, KEY, sent);
      expect(ids(merged)).toEqual(ids(sent));
      expect(ids(await s.loadHistory(USER, KEY))).toEqual(ids(sent));
    }
  });

  it('a message re-sent keeps the place it was first filed at, also in a full history', async () => {
    vi.setSystemTime(T0);
    const old = Array.from({ length: 1990 }, (_, i) => dated(`old${i}`, T0 - 86_400_000 + i * 1000));
    await s.mergeHistory(USER, KEY, old);
    const sent = await received();
    vi.setSystemTime(T0 + 7_200_000);
    const merged = await s.mergeHistory(USER, KEY, [...sent.slice(40), dated('later', T0 + 7_200_000)]);
    expect(merged).toHaveLength(2000);
    expect(ids(merged.slice(-4))).toEqual(['now0', 'now1', 'now2', 'later']);
    expect(ids(merged.slice(-102, -4))).toEqual(ids(sent.slice(0, 98)));
  });
});

describe('without IndexedDB', () => {
  it('works without a cache and fails no operation for it', async () => {
    const s = await freshPage(false);
    expect(await s.loadHistory(USER, KEY)).toEqual([]);
    expect(ids(await s.mergeHistory(USER, KEY, [msg('b', 2), msg('a', 1), msg('b', 2)]))).toEqual(['a', 'b']);
    expect(ids(await s.mergeHistory(USER, KEY, [msg('c', 3)]))).toEqual(['c']);
    expect(await s.markDeleted(USER, KEY, ['a'])).toEqual([]);
    await expect(s.storePut('k', 1)).resolves.toBeUndefined();
    expect(await s.storeGet('k')).toBeUndefined();
    localStorage.setItem('quorvane.account', '5');
    expect(await s.loadCachedBootstrap(5)).toBeUndefined();
    await expect(s.openLocalStore()).rejects.toThrow();
  });
});

describe('keys', () => {
  it.each([
    ['room:42', '42'],
    ['direct:abc', 'dm:abc'],
    ['direct:', 'dm:'],
    ['room:', ''],
  ])('scope %s keeps its history under %s', async (scope, key) => {
    const s = await freshPage();
    expect(s.historyKeyOfScope(scope)).toBe(key);
  });
});

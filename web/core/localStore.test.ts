import { IDBFactory } from 'fake-indexeddb';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { Bootstrap } from './protocol';

type Store = typeof import('./localStore');

// A fresh page: new database factory, empty local storage, and a module with no opening yet.
async function freshPage(withIndexedDb = true): Promise<Store> {
  vi.resetModules();
  vi.stubGlobal('indexedDB', withIndexedDb ? new IDBFactory() : undefined);
  localStorage.clear();
  return import('./localStore');
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('bootstrap cache', () => {
  const record = (id: string): Bootstrap => ({
    user: { id, username: `user${id}`, avatar_version: '0' },
    iceServers: [
      { urls: ['turn:127.0.0.1:3478'], username: 'u', credential: 'secret' },
      { urls: 'stun:127.0.0.1:3478' },
    ],
    ownPresence: 'online',
    contacts: [],
    rooms: [],
    communities: [],
    calls: [],
    activeCall: null,
    futureField: { kept: true },
  });

  it('stores the record without ICE credentials and answers it for the same account', async () => {
    const s = await freshPage();
    await s.saveBootstrap(record('5'));
    expect(localStorage.getItem('quorvane.account')).toBe('5');
    const { iceServers: _ice, ...rest } = record('5');
    expect(await s.storeGet('bootstrap:5')).toEqual({
      ...rest,
      iceServers: [{ urls: ['turn:127.0.0.1:3478'] }, { urls: 'stun:127.0.0.1:3478' }],
    });
    // A relay without its credentials makes RTCPeerConnection throw: it is not handed back.
    expect(await s.loadCachedBootstrap(5)).toEqual({ ...rest, iceServers: [{ urls: 'stun:127.0.0.1:3478' }] });
    expect(await s.loadCachedBootstrap('5')).toBeDefined();
  });

  it.each<[string, unknown[], unknown[]]>([
    ['relays without credentials go, STUN stays',
      [{ urls: 'turn:a' }, { urls: ['turns:b'] }, { urls: 'TURN:c', username: 'u' }, { urls: 'stun:s' }],
      [{ urls: 'stun:s' }]],
    ['a mixed list keeps its STUN addresses',
      [{ urls: ['stun:s', 'turn:t', 'turns:u'] }],
      [{ urls: ['stun:s'] }]],
    ['a relay that still has its credentials stays',
      [{ urls: ['turn:t'], username: 'u', credential: 'p' }],
      [{ urls: ['turn:t'], username: 'u', credential: 'p' }]],
    ['entries of another form pass unchanged', [7, { urls: 3 }], [7, { urls: 3 }]],
  ])('reading the record back: %s', async (_name, stored, answered) => {
    const s = await freshPage();
    await s.saveBootstrap(record('5'));
    await s.storePut('bootstrap:5', { ...record('5'), iceServers: stored });
    expect((await s.loadCachedBootstrap(5))?.iceServers).toEqual(answered);
  });

  it.each([
    ['no account recorded', null, 5],
    ['an empty account', '', 5],
    ['another account', '5', 6],
    ['no account given', '5', undefined],
  ])('answers nothing for %s', async (_name, account, asked) => {
    const s = await freshPage();
    await s.saveBootstrap(record('5'));
    if (account === null) localStorage.removeItem('quorvane.account');
    else localStorage.setItem('quorvane.account', account);
    const open = vi.spyOn(globalThis.indexedDB, 'open');
    expect(await s.loadCachedBootstrap(asked)).toBeUndefined();
    if (!account) expect(open).not.toHaveBeenCalled();
  });

  it('a newer account replaces the recorded one; the older one is no longer offered', async () => {
    const s = await freshPage();
    await s.saveBootstrap(record('5'));
    await s.saveBootstrap(record('6'));
    expect(await s.loadCachedBootstrap(5)).toBeUndefined();
    expect((await s.loadCachedBootstrap(6))?.user.id).toBe('6');
  });

  it('fails when the account key cannot be written', async () => {
    const s = await freshPage();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    await expect(s.saveBootstrap(record('5'))).rejects.toThrow('full');
  });

  it('does not name an account whose record could not be stored', async () => {
    const s = await freshPage();
    await s.saveBootstrap(record('5'));
    const failing = await freshPage(false);
    localStorage.setItem('quorvane.account', '5');
    await expect(failing.saveBootstrap(record('6'))).resolves.toBeUndefined();
    expect(localStorage.getItem('quorvane.account')).toBe('5');
  });
});

describe('entries', () => {
  it('writes several entries and removals in one transaction, all or nothing', async () => {
    const s = await freshPage();
    expect(await s.writeEntries([['a', 1], ['b', 2]])).toBe(true);
    expect(await s.writeEntries([['c', 3]], ['a'])).toBe(true);
    expect(await s.readEntries(['a', 'b', 'c'])).toEqual([undefined, 2, 3]);
    expect(await s.writeEntries([['d', 4], ['e', { run: () => 1 }]], ['b'])).toBe(false);
    expect(await s.readEntries(['b', 'd', 'e'])).toEqual([2, undefined, undefined]);
  });

  it('reads the keys named by what it read in the same transaction', async () => {
    const s = await freshPage();
    await s.writeEntries([['index', ['x', 'y']], ['x', 'first'], ['y', 'second']]);
    const named: unknown[] = [];
    const result = await s.readEntriesThen(['index', 'none'], (values) => {
      named.push(...values);
      return values[0] as string[];
    });
    expect(named).toEqual([['x', 'y'], undefined]);
    expect(result).toEqual([[['x', 'y'], undefined], ['first', 'second']]);
    expect(await s.readEntriesThen([], () => ['x'])).toEqual([[], ['first']]);
  });

  it('answers nothing without IndexedDB', async () => {
    const s = await freshPage(false);
    expect(await s.writeEntries([['a', 1]])).toBe(false);
    expect(await s.readEntriesThen(['a'], () => ['b'])).toEqual([[undefined], []]);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeSession, type FakeSession } from '../../testing/session';
import { flushPendingEnds, loadSessionList, pendingEndsKeyOf, saveSessionList, type PendingCallEnd } from './pendingEnds';

// The page-wide cache lives as long as the module: every test takes its own user.
let userNumber = 0;
let key: string;
let session: FakeSession;

beforeEach(() => {
  userNumber += 1;
  key = pendingEndsKeyOf(`user${userNumber}`);
  session = fakeSession({ me: { id: `user${userNumber}`, username: 'ann' }, base: 'http://server', token: 't' });
  localStorage.clear();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const end = (sessionId: string, callId = 'c'): PendingCallEnd => ({ callId, sessionId });

describe('loadSessionList', () => {
  it.each<[string, string | null, PendingCallEnd[]]>([
    ['nothing stored', null, []],
    ['text that does not parse', '[{"callId"', []],
    ['an object instead of a list', '{"callId":"c","sessionId":"s"}', []],
    ['entries that are no ends', '[1,null,{"callId":"c"},{"callId":"c","sessionId":"s"}]', [end('s')]],
    [
      'a repeated session: at its first place with its last fields',
      JSON.stringify([end('a', 'c1'), end('b'), end('a', 'c2'), end('c')]),
      [end('a', 'c2'), end('b'), end('c')],
    ],
  ])('%s', (_case, stored, expected) => {
    if (stored !== null) localStorage.setItem(key, stored);
    expect(loadSessionList(key)).toEqual(expected);
  });

  it('once saved, reads the saved list and no longer the storage', () => {
    const list = [end('s')];
    saveSessionList(key, list);
    expect(JSON.parse(localStorage.getItem(key)!)).toEqual(list);
    localStorage.setItem(key, JSON.stringify([end('other')]));
    expect(loadSessionList(key)).toBe(list);
  });

  it('an unwritable storage keeps the saved list for the page', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    expect(() => saveSessionList(key, [end('s')])).not.toThrow();
    expect(loadSessionList(key)).toEqual([end('s')]);
  });
});

type Answer = number | 'no answer';

function serve(answers: Record<string, Answer>, during?: () => void) {
  const sent: string[] = [];
  vi.stubGlobal('fetch', vi.fn(async (url: string, init: RequestInit) => {
    const { sessionId } = JSON.parse(String(init.body)) as { sessionId: string };
    sent.push(`${url} ${sessionId}`);
    during?.();
    const answer = answers[sessionId] ?? 200;
    if (answer === 'no answer') throw new TypeError('Failed to fetch');
    return new Response(answer === 200 ? '{}' : JSON.stringify({ error: 'refused' }), { status: answer });
  }));
  return sent;
}

describe('flushPendingEnds', () => {
  it.each([403, 404, 409, 200])('an answer %i counts as delivered', async (status) => {
    saveSessionList(key, [end('a', 'c1'), end('b', 'c2')]);
    const sent = serve({ a: status });
    await flushPendingEnds(session);
    expect(sent).toEqual(['http://server/api/calls/c1/end a', 'http://server/api/calls/c2/end b']);
    expect(loadSessionList(key)).toEqual([]);
  });

  it.each<[string, Answer]>([
    ['a server failure', 500],
    ['no answer at all', 'no answer'],
  ])('%s stops the walk and keeps that end and those after it', async (_case, answer) => {
    saveSessionList(key, [end('a'), end('b'), end('c')]);
    const sent = serve({ b: answer });
    await expect(flushPendingEnds(session)).rejects.toBeTruthy();
    expect(sent).toHaveLength(2);
    expect(loadSessionList(key)).toEqual([end('b'), end('c')]);
  });

  it('ends queued while a request runs stay queued', async () => {
    saveSessionList(key, [end('a')]);
    let queued = false;
    serve({}, () => {
      if (queued) return;
      queued = true;
      saveSessionList(key, [...loadSessionList(key), end('late')]);
    });
    await flushPendingEnds(session);
    expect(loadSessionList(key)).toEqual([end('late')]);
  });
});

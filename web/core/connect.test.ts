import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Bootstrap } from './protocol';
import { installHost, type StandInHost } from '../testing/hostBridge';
import { plugMockEntries, type MockEntries, watchState } from '../testing/store';
import { eventually } from '../testing/eventually';

type Connect = typeof import('./connect');
type Store = typeof import('./localStore');
type AppStore = typeof import('./store');

const record = (id: string, username: string): Bootstrap => ({
  user: { id, username }, iceServers: [], ownPresence: 'online', contacts: [], rooms: [], communities: [], calls: [],
});

class QuietSocket {
  static readonly OPEN = 1;
  readyState = 0;
  onopen = null;
  onmessage = null;
  onerror = null;
  onclose = null;
  send(): void {}
  close(): void {}
}

let host: StandInHost;
let bootstrapAnswer: () => Promise<Response>;
let app: AppStore | undefined;
let entries: MockEntries;

const current = () => app!.appStore.getState();

// A page inside the host: the bridge is on the window before the modules load.
async function loadPage(inHost = true): Promise<{ connect: Connect; store: Store }> {
  vi.resetModules();
  if (!inHost) host.remove();
  app = await import('./store');
  entries = plugMockEntries(await import('./registry')).entries;
  return { connect: await import('./connect'), store: await import('./localStore') };
}

// The first load transforms the page's whole module graph, which takes long on a busy machine:
// done here, each case's own load only runs the modules again.
beforeAll(async () => {
  await import('./connect');
  await import('./localStore');
});

beforeEach(() => {
  host = installHost();
  localStorage.clear();
  vi.stubGlobal('indexedDB', new IDBFactory());
  vi.stubGlobal('WebSocket', QuietSocket);
  bootstrapAnswer = async () => new Response(JSON.stringify(record('u1', 'ann')), { status: 200 });
  vi.stubGlobal('fetch', async (url: string) => {
    if (url.endsWith('/api/bootstrap')) return bootstrapAnswer();
    return new Response('{}', { status: 404 });
  });
});

afterEach(() => {
  app?.appStore.getState().link.session?.close();
  app = undefined;
  host.remove();
  vi.unstubAllGlobals();
});

const names = () => host.calls.map((call) => call.name);

describe('connectSession', () => {
  it('a fresh record: main page, session, token stored in the host', async () => {
    const { connect } = await loadPage();
    await connect.connectSession('http://s', 'tok', {});
    expect(current().account.bootstrap).toEqual(record('u1', 'ann'));
    expect(current().link.session?.token).toBe('tok');
    expect(host.calls).toEqual([{ name: 'session_token_store', args: { token: 'tok' } }]);
    expect(localStorage.getItem('quorvane.account')).toBe('u1');
  });

  it.each([401, 403])('a token refused with %i is forgotten', async (status) => {
    const { connect } = await loadPage();
    bootstrapAnswer = async () => new Response('{"error":"Сессия истекла"}', { status });
    app!.patchSlice('account', { sessionToken: 'tok' });
    await connect.connectSession('http://s', 'tok', { userId: 'u1' });
    expect(names()).toEqual(['session_token_clear']);
    expect(current().notice.toast).toBe('Не удалось подключиться: Сессия истекла');
    expect(current().account.bootstrap).toBeNull();
    expect(current().account.sessionToken).toBe('');
  });

  it('an unreachable server without a cached record keeps the token for the next start', async () => {
    const { connect } = await loadPage();
    bootstrapAnswer = async () => { throw new TypeError('Failed to fetch'); };
    await connect.connectSession('http://s', 'tok', { userId: 'u1' });
    expect(host.calls).toEqual([]);
    expect(current().notice.toast).toBe('Не удалось подключиться: Сервер недоступен. Проверьте подключение и попробуйте снова.');
    expect(current().account.bootstrap).toBeNull();
  });

  it.each([
    ['the user id kept with the token', { userId: 'u1' }, true],
    ['the name just signed in with', { username: 'ann' }, true],
    ['another user id', { userId: 'u2' }, false],
    ['another name', { username: 'bob' }, false],
    ['no account known', {}, false],
  ])('a 500 answer with the cached record and %s', async (_name, account, offline) => {
    const { connect, store } = await loadPage();
    await store.saveBootstrap(record('u1', 'ann'));
    bootstrapAnswer = async () => new Response('{"error":""}', { status: 500 });
    await connect.connectSession('http://s', 'tok', account);
    if (offline) {
      expect(current().notice.toast).toBe(connect.OFFLINE_NOTICE);
      expect(current().account.bootstrap?.user.id).toBe('u1');
      expect(current().link.session).not.toBeNull();
    } else {
      expect(current().notice.toast).toBe('Не удалось подключиться: HTTP 500');
      expect(current().account.bootstrap).toBeNull();
    }
    expect(names()).not.toContain('session_token_clear');
  });

  it.each([
    ['a page that is not JSON', '<html>proxy</html>'],
    ['an object without a user', '{"rooms":[]}'],
    ['a record without its lists', '{"user":{"id":"u1","username":"ann"}}'],
  ])('a 200 answer with %s is no record: the cached one, else the error', async (_name, body) => {
    const { connect, store } = await loadPage();
    bootstrapAnswer = async () => new Response(body, { status: 200 });
    await connect.connectSession('http://s', 'tok', { userId: 'u1' });
    expect(current().notice.toast).toBe('Не удалось подключиться: Некорректный ответ сервера');
    expect(current().account.bootstrap).toBeNull();
    await store.saveBootstrap(record('u1', 'ann'));
    await connect.connectSession('http://s', 'tok', { userId: 'u1' });
    expect(current().notice.toast).toBe(connect.OFFLINE_NOTICE);
    expect(current().account.bootstrap).toEqual(record('u1', 'ann'));
    expect(names()).not.toContain('session_token_clear');
  });

  it('the activity list becomes the stored list of the account connected', async () => {
    const { connect } = await loadPage();
    const stored = [{ id: 'a1', text: 'Событие ann' }];
    localStorage.setItem('quorvane.activity:u1', JSON.stringify(stored));
    app!.patchSlice('activity', { entries: [{ id: 'b1', text: 'Событие bob' }] });
    await connect.connectSession('http://s', 'tok', {});
    expect(current().activity.entries).toEqual(stored);
  });

  it('a cache that cannot be written does not throw away the fresh record', async () => {
    const { connect } = await loadPage();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => { throw new Error('quota'); });
    await connect.connectSession('http://s', 'tok', {});
    vi.restoreAllMocks();
    expect(current().account.bootstrap).toEqual(record('u1', 'ann'));
    expect(current().link.session).not.toBeNull();
  });

  it('two connects in quick succession: only the later one is applied', async () => {
    const { connect } = await loadPage();
    const answers = [record('old', 'old'), record('new', 'new')];
    const pending: ((response: Response) => void)[] = [];
    bootstrapAnswer = () => new Promise((resolve) => pending.push(resolve));
    const first = connect.connectSession('http://s', 'a', {});
    const second = connect.connectSession('http://s', 'b', {});
    await eventually(() => expect(pending).toHaveLength(2));
    pending[1]!(new Response(JSON.stringify(answers[1]), { status: 200 }));
    await second;
    pending[0]!(new Response(JSON.stringify(answers[0]), { status: 200 }));
    await first;
    expect(current().account.bootstrap?.user.id).toBe('new');
    expect(current().link.session?.token).toBe('b');
  });

  it('a logout while the connect waits for its flush: no session stays', async () => {
    const { connect } = await loadPage();
    let release!: () => void;
    vi.mocked(entries.calls.flushPendingEnds).mockReturnValue(new Promise((resolve) => { release = () => resolve(); }));
    const connecting = connect.connectSession('http://s', 'tok', {});
    await eventually(() => expect(entries.calls.flushPendingEnds).toHaveBeenCalled());
    const session = current().link.session!;
    await connect.logout();
    release();
    await connecting;
    expect(current().link.session).toBeNull();
    expect(session.closed).toBe(true);
    expect(session.ws).toBeNull();
    // The clear issued by logout lands after the store issued by the connect.
    expect(names()).toEqual(['session_token_store', 'session_token_clear']);
  });

  it('a storage that never answers the store holds up nothing: the session connects, a logout still clears after the limit', async () => {
    const { connect } = await loadPage();
    const { TOKEN_COMMAND_LIMIT_MS } = await import('./host');
    host.answers.session_token_store = () => new Promise(() => undefined);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      await connect.connectSession('http://s', 'tok', {});
      expect(current().link.session?.ws).not.toBeNull();
      expect(names()).toEqual(['session_token_store']);
      const out = connect.logout();
      await vi.advanceTimersByTimeAsync(TOKEN_COMMAND_LIMIT_MS - 1);
      expect(names()).toEqual(['session_token_store']);
      await vi.advanceTimersByTimeAsync(1);
      await out;
    } finally {
      vi.useRealTimers();
    }
    expect(names()).toEqual(['session_token_store', 'session_token_clear']);
  });

  it('queued call ends at connect: the active call is not adopted', async () => {
    const { connect } = await loadPage();
    vi.mocked(entries.calls.hasPendingEnds).mockReturnValue(true);
    await connect.connectSession('http://s', 'tok', {});
    expect(entries.calls.flushPendingEnds).toHaveBeenCalled();
    expect(entries.calls.reconcileActiveCall).not.toHaveBeenCalled();
  });

  it.each([
    ['a listed voice room is joined again', { id: 'v1', name: 'v', kind: 'voice', community_id: 'k' }, 'v1', 'k'],
    ['a call room is not', { id: 'v1', name: 'v', kind: 'voice', call_id: 'c1' }, undefined, undefined],
  ])('%s', async (_name, room, joined, workspace) => {
    const { connect } = await loadPage();
    localStorage.setItem('orvenix.room', 'v1');
    bootstrapAnswer = async () => new Response(JSON.stringify({ ...record('u1', 'ann'), rooms: [room] }), { status: 200 });
    const workspaces = watchState((state) => state.account.workspace, app!);
    await connect.connectSession('http://s', 'tok', {});
    workspaces.stop();
    expect(current().link.session?.roomId).toBe(joined ?? '');
    if (workspace) expect(workspaces.values).toEqual([workspace]);
    else expect(workspaces.values).toEqual([]);
  });

  it('a call adopted at connect keeps the session in its room: the stored voice room is not joined', async () => {
    const { connect } = await loadPage();
    localStorage.setItem('orvenix.room', 'v1');
    const rooms = [{ id: 'v1', name: 'v', kind: 'voice', community_id: 'k' }, { id: 'cv', name: 'c', kind: 'voice', call_id: 'c1' }];
    bootstrapAnswer = async () => new Response(JSON.stringify({ ...record('u1', 'ann'), rooms }), { status: 200 });
    vi.mocked(entries.calls.reconcileActiveCall).mockImplementation(async (_record, session) => {
      vi.mocked(entries.calls.hasCurrentCall).mockReturnValue(true);
      session.joinRoom('cv');
    });
    await connect.connectSession('http://s', 'tok', {});
    expect(current().link.session?.roomId).toBe('cv');
    expect(current().account.workspace).not.toBe('k');
  });

  it('a subsystem attaches to the new session before it connects', async () => {
    const { connect } = await loadPage();
    const seen: (WebSocket | null)[] = [];
    const registry = await import('./registry');
    registry.registerSubsystem({ name: 'attaching', attachSession: (session) => { seen.push(session.ws); } });
    await connect.connectSession('http://s', 'tok', {});
    expect(seen).toEqual([null]);
    expect(current().link.session?.ws).not.toBeNull();
  });
});

describe('a token refused on the socket', () => {
  it.each([
    ['401: signs out with the server text and forgets the token', async () => new Response('{"error":"Сессия истекла"}', { status: 401 }), true],
    ['403: the same', async () => new Response('{"error":"Сессия истекла"}', { status: 403 }), true],
    ['500: the session stays and reconnects', async () => new Response('{"error":""}', { status: 500 }), false],
    ['an unreachable server: the session stays', async () => { throw new TypeError('Failed to fetch'); }, false],
  ])('%s', async (_name, answer, signedOut) => {
    const { connect } = await loadPage();
    await connect.connectSession('http://s', 'tok', {});
    const session = current().link.session!;
    bootstrapAnswer = answer;
    session.emit({ type: 'auth.refused', message: 'Сессия недействительна. Войдите снова.' });
    await eventually(() => expect(names()).toContain(signedOut ? 'session_token_clear' : 'session_token_store'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (signedOut) {
      expect(current().account.bootstrap).toBeNull();
      expect(current().link.session).toBeNull();
      expect(session.closed).toBe(true);
      expect(current().notice.toast).toBe('Не удалось подключиться: Сессия истекла');
    } else {
      expect(current().link.session).toBe(session);
      expect(session.closed).toBe(false);
      expect(names()).not.toContain('session_token_clear');
      expect(current().notice.toast).toBe('Сессия недействительна. Войдите снова.');
    }
  });
});

describe('a session whose account another page took over', () => {
  it.each([
    ['before it was ever online: the sign-in card with the notice, the token forgotten', false, true],
    ['once in use: the page stays with the notice, the token kept', true, false],
  ])('%s', async (_name, wasOnline, signedOut) => {
    const { connect } = await loadPage();
    const registry = await import('./registry');
    const signOut = vi.fn(async () => undefined);
    const unplug = registry.registerSubsystem({ name: 'signing-out', signOut });
    await connect.connectSession('http://s', 'tok', {});
    await eventually(() => expect(names()).toContain('session_token_store'));
    app!.patchSlice('account', { presence: 'dnd' });
    const session = current().link.session!;
    if (wasOnline) session.authenticatedSocket = session.ws;
    session.disconnected(session.ws!, 4001);
    await new Promise((resolve) => setTimeout(resolve, 0));
    unplug();
    expect(signOut).not.toHaveBeenCalled();
    if (signedOut) {
      expect([current().signIn.notice, current().notice.toast]).toEqual(['Аккаунт открыт на другом устройстве. Войдите снова.', '']);
      expect([current().account.bootstrap, current().link.session, current().account.sessionToken]).toEqual([null, null, '']);
      expect(session.closed).toBe(true);
      expect(names()).toContain('session_token_clear');
    } else {
      expect(current().link).toMatchObject({ session, status: 'replaced' });
      expect(current().signIn.notice).toBe('');
      expect(current().activity.entries.map((entry) => entry.text)).toEqual(['Аккаунт открыт на другом устройстве. Войдите снова.']);
      expect(names()).not.toContain('session_token_clear');
    }
  });
});

describe('the stored token at start-up', () => {
  it('a token under the old key moves into the host, and the key goes only after that', async () => {
    const { connect } = await loadPage();
    localStorage.setItem('orvenix.token', 'legacy');
    let keyDuringStore: string | null = 'unset';
    host.answers.session_token_store = async () => {
      keyDuringStore = localStorage.getItem('orvenix.token');
      return null;
    };
    await expect(connect.obtainStoredToken()).resolves.toEqual({ token: 'legacy', account: {} });
    expect(keyDuringStore).toBe('legacy');
    expect(localStorage.getItem('orvenix.token')).toBeNull();
    expect(host.calls).toEqual([{ name: 'session_token_store', args: { token: 'legacy' } }]);
  });

  it('a failed move keeps the old key for the next start', async () => {
    const { connect } = await loadPage();
    localStorage.setItem('orvenix.token', 'legacy');
    host.answers.session_token_store = () => Promise.reject('Хранилище недоступно');
    await expect(connect.obtainStoredToken()).resolves.toEqual({ token: 'legacy', account: {} });
    expect(localStorage.getItem('orvenix.token')).toBe('legacy');
  });

  it.each([
    ['a stored token', async () => 'tok', 'tok'],
    ['nothing stored', async () => null, null],
    ['an unreadable storage', () => Promise.reject('Нет доступа'), null],
  ])('inside the host, %s', async (_name, answer, token) => {
    const { connect } = await loadPage();
    host.answers.session_token_read = answer;
    expect((await connect.obtainStoredToken()).token).toBe(token);
  });

  it('a read the host never answers counts as no token once its limit has passed', async () => {
    const { connect } = await loadPage();
    const { TOKEN_COMMAND_LIMIT_MS } = await import('./host');
    host.answers.session_token_read = () => new Promise(() => undefined);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const reading = connect.obtainStoredToken();
      await vi.advanceTimersByTimeAsync(TOKEN_COMMAND_LIMIT_MS);
      await expect(reading).resolves.toEqual({ token: null, account: {} });
    } finally {
      vi.useRealTimers();
    }
  });

  it('outside the host the old key is moved into memory only', async () => {
    const { connect } = await loadPage(false);
    localStorage.setItem('orvenix.token', 'legacy');
    await expect(connect.obtainStoredToken()).resolves.toEqual({ token: 'legacy', account: {} });
    expect(localStorage.getItem('orvenix.token')).toBeNull();
    await expect(connect.obtainStoredToken()).resolves.toEqual({ token: null, account: {} });
  });

  it('a sign-in during the read wins over the token read afterwards', async () => {
    const { connect } = await loadPage();
    let answerRead!: (token: string) => void;
    host.answers.session_token_read = () => new Promise((resolve) => { answerRead = resolve; });
    const tokens = watchState((state) => state.account.sessionToken, app!);
    const starting = connect.startUp();
    await eventually(() => expect(names()).toContain('session_token_read'));
    const signingIn = connect.connectSession('http://s', 'typed', {});
    answerRead('stored');
    await starting;
    await signingIn;
    tokens.stop();
    expect(tokens.values).not.toContain('stored');
    expect(current().link.session?.token).toBe('typed');
  });

  it('a slow token read holds back none of the subsystems\' start-up steps', async () => {
    const { connect } = await loadPage();
    host.answers.session_token_read = () => new Promise(() => undefined);
    const registry = await import('./registry');
    const step = vi.fn(async () => undefined);
    const unplug = registry.registerSubsystem({ name: 'early', startUp: step });
    void connect.startUp();
    await eventually(() => expect(names()).toContain('session_token_read'));
    unplug();
    expect(step).toHaveBeenCalledTimes(1);
  });

  it('no stored token: no request is sent', async () => {
    const { connect } = await loadPage();
    const fetchSpy = vi.fn();
    vi.stubGlobal('fetch', fetchSpy);
    await connect.startUp();
    expect(fetchSpy).not.toHaveBeenCalled();
    expect(current().account.bootstrap).toBeNull();
  });

  it('the account kept with the token names the cached record at the next start', async () => {
    const { connect, store } = await loadPage();
    await connect.connectSession('http://s', 'tok', {});
    await store.saveBootstrap(record('u1', 'ann'));
    expect(connect.storedTokenAccount()).toEqual({ userId: 'u1' });
    await connect.logout();
    expect(connect.storedTokenAccount()).toEqual({ userId: null });
  });
});

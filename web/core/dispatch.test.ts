import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTIVITY_LIMIT, ACTIVITY_TEXT_LIMIT, loadActivity, newActivityEntry, notify, prependActivity, storeActivity } from './activity';
import { coreSubsystem } from './coreSubsystem';
import { handleSessionEvent } from './dispatch';
import type { Bootstrap } from './protocol';
import { registerSubsystem, runFrameHandlers } from './registry';
import type { OwnedFrame, RealtimeSession } from './session';
import type { SessionEvent } from './sessionEvents';
import { appStore, patchSlice, resetStore, type AppState } from './store';
import { ownMedia, plugMockEntries, type MockEntries, watchFor } from '../testing/store';
import { eventually } from '../testing/eventually';

const fresh: Bootstrap = {
  user: { id: 'me', username: 'ann' }, iceServers: [{ urls: 'stun:x' }], ownPresence: 'away',
  contacts: [{ id: 'u2', username: 'bob', status: 'accepted', requested_by: 'u2' }],
  rooms: [{ id: 'v1', name: 'voice', kind: 'voice', community_id: 'k' }], communities: [], calls: [],
};

/** A session, its own media, whose steps the flows take are recorded. */
function fakeSession(rooms: Partial<Pick<RealtimeSession, 'roomId' | 'roomRemoved' | 'unsubscribeText'>> & { mic?: MediaStreamTrack | null } = {}) {
  const session = ownMedia({
    base: 'http://s', token: 'tok', mic: null as MediaStreamTrack | null,
    stopMicrophone: vi.fn(), leaveRoom: vi.fn(() => { session.roomId = ''; }),
    refreshIceServers: vi.fn(), toggleMic: vi.fn(async () => undefined), unsubscribeText: vi.fn(),
    ...rooms,
  });
  return session;
}

let entries: MockEntries;
let cleanups: (() => void)[];
let bootstrapRequests: number;

const state = () => appStore.getState();
const setSession = (session: RealtimeSession | null) => patchSlice('link', { session });
const setPresence = (presence: string) => patchSlice('account', { presence });
const watch = <T>(selector: (current: AppState) => T): T[] => watchFor(cleanups, selector);

// The store opens its database once per module, so every test uses rooms of its own.
beforeEach(() => {
  vi.stubGlobal('indexedDB', new IDBFactory());
  localStorage.clear();
  resetStore();
  const plugged = plugMockEntries();
  entries = plugged.entries;
  cleanups = [plugged.unplug];
  bootstrapRequests = 0;
  vi.stubGlobal('fetch', async (url: string) => {
    if (url.endsWith('/api/bootstrap')) bootstrapRequests += 1;
    return new Response(JSON.stringify(fresh), { status: 200 });
  });
});

afterEach(() => {
  for (const cleanup of cleanups) cleanup();
  vi.unstubAllGlobals();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the core\'s rows of the session\'s events', () => {
  it.each<[string, SessionEvent, () => void]>([
    ['status sets the network status', { type: 'status', status: 'online' },
      () => expect(state().link.status).toBe('online')],
    ['error notifies its text', { type: 'error', message: 'Нет доступа' }, () => expect(state().notice.toast).toBe('Нет доступа')],
    ['latency sets the report', { type: 'latency', server: 12, peers: { a: 3 } },
      () => expect(state().link.latency).toEqual({ server: 12, peers: { a: 3 } })],
  ])('%s', async (_name, event, check) => {
    setSession(fakeSession({ roomId: 'v1' }));
    handleSessionEvent(event);
    await settle();
    check();
  });

  it('workspace reloads the workspace', async () => {
    setSession(fakeSession());
    handleSessionEvent({ type: 'workspace' });
    await eventually(() => expect(state().account.bootstrap).toEqual(fresh));
    expect(bootstrapRequests).toBe(1);
    expect(state().account.presence).toBe('away');
    expect(state().account.contacts).toEqual(fresh.contacts);
  });

  it.each<SessionEvent>([
    { type: 'voice.joining' },
    { type: 'voice.leaving' },
    { type: 'voice.cleared' },
  ])('$type goes to the case its subsystem registered', (event) => {
    const handled = vi.fn();
    cleanups.push(registerSubsystem({ name: 'owner', events: { [event.type]: handled } }));
    handleSessionEvent(event);
    expect(handled).toHaveBeenCalledWith(event);
  });

  it('an event without a registered case, and an unknown type, are ignored', () => {
    handleSessionEvent({ type: 'voice.leaving' });
    handleSessionEvent({ type: 'no.such.event' } as unknown as SessionEvent);
    expect(state().notice.toast).toBe('');
    expect(state().activity.entries).toEqual([]);
  });
});

describe('the core\'s frames', () => {
  // The core plugged in as the page plugs it; the frame comes with the session it came on.
  const frame = (value: OwnedFrame) => runFrameHandlers(value, state().link.session!);
  beforeEach(() => {
    cleanups.push(registerSubsystem(coreSubsystem));
  });

  it.each<[string, OwnedFrame, () => void]>([
    ['room.joined sets the peers', { type: 'room.joined', roomId: 'v1', peers: [{ id: 'u2', username: 'bob' }] },
      () => expect(state().room.roomPeers).toEqual([{ id: 'u2', username: 'bob' }])],
    ['room.presence sets the peers', { type: 'room.presence', peers: [] }, () => expect(state().room.roomPeers).toEqual([])],
    ['room.presence leaves the own account out', { type: 'room.presence', peers: [{ id: 'me', username: 'ann' }, { id: 'u2', username: 'bob' }] },
      () => expect(state().room.roomPeers).toEqual([{ id: 'u2', username: 'bob' }])],
    ['call.connection does nothing', { type: 'call.connection', callId: 'c', sessionId: 's', userId: 'u', connected: true },
      () => expect(state().notice.toast).toBe('')],
  ])('%s', async (_name, value, check) => {
    setSession(fakeSession({ roomId: 'v1' }));
    patchSlice('room', { roomPeers: [{ id: 'old', username: 'old' }] });
    frame(value);
    await settle();
    check();
  });

  it('a room list for a room the session has left keeps the peers', () => {
    setSession(fakeSession({ roomId: 'v2' }));
    patchSlice('room', { roomPeers: [{ id: 'u3', username: 'cat' }] });
    frame({ type: 'room.joined', roomId: 'v1', peers: [{ id: 'u2', username: 'bob' }] });
    expect(state().room.roomPeers).toEqual([{ id: 'u3', username: 'cat' }]);
  });

  it.each<OwnedFrame>([{ type: 'workspace.changed' }, { type: 'text.removed' }])('$type reloads the workspace', async (value) => {
    setSession(fakeSession());
    frame(value);
    await eventually(() => expect(state().account.bootstrap).toEqual(fresh));
    expect(bootstrapRequests).toBe(1);
  });

  describe('rooms a fresh record no longer holds', () => {
    const community = (id: string): Bootstrap['communities'][number] => ({
      id, name: id, role: 'member', manage_channels: false, invite_members: false, kick_members: false,
      rename_server: false, manage_messages: false,
    });
    // Two communities: k with the text channels t0 and t1 and the voice room v1, k2 with w0 and wv.
    const rooms: Bootstrap['rooms'] = [
      { id: 't0', name: 'first', kind: 'text', community_id: 'k' },
      { id: 't1', name: 'gone', kind: 'text', community_id: 'k' },
      { id: 'v1', name: 'voice', kind: 'voice', community_id: 'k' },
      { id: 'w0', name: 'other', kind: 'text', community_id: 'k2' },
      { id: 'wv', name: 'other voice', kind: 'voice', community_id: 'k2' },
    ];
    const record = (without: string[], communities = ['k', 'k2']): Bootstrap => ({
      ...fresh, rooms: rooms.filter((room) => !without.includes(room.id)), communities: communities.map(community),
    });
    const answer = (next: Bootstrap) => vi.stubGlobal('fetch', async () => new Response(JSON.stringify(next), { status: 200 }));
    type Session = ReturnType<typeof fakeSession>;
    // As the real session does, it leaves the subscription or the room before the frame goes on.
    const textRemoved = (session: Session) => {
      session.unsubscribeText();
      frame({ type: 'text.removed' });
    };
    const roomRemoved = (session: Session) => {
      session.leaveRoom();
      frame({ type: 'room.removed', roomId: 'v1' });
    };
    const reconnected = () => handleSessionEvent({ type: 'workspace' });
    const reloads: [string, (session: Session) => void][] = [
      ['text.removed', textRemoved],
      ['workspace.changed', () => frame({ type: 'workspace.changed' })],
      ['the reload after a reconnection', reconnected],
    ];

    /** Shows `shown` while joined to `joined` ('' for none), as the session sees it before the server's word. */
    function start(shown: string, joined: string) {
      const session = fakeSession({ roomId: joined, roomRemoved: vi.fn(), unsubscribeText() { session.textRoomId = ''; } });
      if (shown !== joined) session.subscribeText(shown);
      setSession(session);
      patchSlice('room', { voiceRoomId: joined });
      patchSlice('account', { bootstrap: record([]) });
      patchSlice('chat', { shownTextRoomId: shown });
      const left = vi.fn();
      cleanups.push(registerSubsystem({ name: 'compose-test', events: { 'channel.left': left } }));
      const toasts = watch((current) => current.notice.toast);
      return { session, left, toasts };
    }

    it.each(reloads)('the shown text channel, seen at %s twice: "Канал удалён" once, and the joined voice room\'s chat of its community', async (_case, reload) => {
      const { session, left, toasts } = start('t1', 'v1');
      answer(record(['t1']));
      reload(session);
      reload(session);
      await eventually(() => expect(state().chat.shownTextRoomId).toBe('v1'));
      await settle();
      expect(toasts.filter((text) => text === 'Канал удалён')).toHaveLength(1);
      expect(left.mock.calls).toEqual([[{ type: 'channel.left', roomId: 't1', nextRoomId: 'v1', workspace: 'k' }]]);
    });

    // shown, joined, the fresh record, how the page learns of it, then: shown, notice, the rooms left (room, next).
    it.each<[string, string, string, Bootstrap, (session: Session) => void, string, string, [string, string][]]>([
      ['a text channel, not in a voice room: its community\'s first text channel', 't1', '', record(['t1']), textRemoved,
        't0', 'Канал удалён', [['t1', 't0']]],
      ['a text channel while in another community\'s voice room: its own community\'s text channel, never that room', 't1', 'wv', record(['t1']), textRemoved,
        't0', 'Канал удалён', [['t1', 't0']]],
      ['its community\'s last text channel while in another community\'s voice room: no room, the field\'s text kept', 't1', 'wv', record(['t0', 't1']), textRemoved,
        '', 'Канал удалён', [['t0', ''], ['t1', '']]],
      ['a text channel whose community went as a whole: no room and no notice', 't1', '', record(['t0', 't1', 'v1'], ['k2']), textRemoved,
        '', '', [['t0', ''], ['v1', ''], ['t1', '']]],
      ['the joined voice room with its chat shown: the call ends with its word, and the community\'s text channel', 'v1', 'v1', record(['v1']),
 roomRemoved, 't0', 'Голосовой канал удалён', [['v1', 't0']]],
      ['the joined voice room with its chat shown, its community without text channels: no room', 'v1', 'v1', record(['t0', 't1', 'v1']),
 roomRemoved, '', 'Голосовой канал удалён', [['t0', ''], ['t1', ''], ['v1', '']]],
      ['the joined voice room while a text channel is shown: the call ends with its word, the channel stays', 't0', 'v1', record(['v1']),
 roomRemoved, 't0', 'Голосовой канал удалён', [['v1', '']]],
      ['the joined voice room found gone at the reload after a reconnection', 'v1', 'v1', record(['v1']),
 reconnected, 't0', 'Голосовой канал удалён', [['v1', 't0']]],
    ])('%s', async (_case, shown, joined, next, learn, shownAfter, notice, leftRooms) => {
      const { session, left, toasts } = start(shown, joined);
      answer(next);
      learn(session);
      await eventually(() => expect(state().account.bootstrap).toEqual(next));
      await settle();
      expect(state().chat.shownTextRoomId).toBe(shownAfter);
      expect(toasts.filter((text) => text !== '')).toEqual(notice === '' ? [] : [notice]);
      expect(left.mock.calls.map(([event]) => [event.roomId, event.nextRoomId])).toEqual(leftRooms);
      expect(left.mock.calls.every(([event]) => event.workspace === 'k')).toBe(true);
      expect(vi.mocked(session.roomRemoved).mock.calls.map(([id]) => id).sort()).toEqual(leftRooms.map(([id]) => id).sort());
      if (joined === 'v1' && shownAfter !== 'v1') expect(state().room.voiceRoomId).toBe('');
      if (shownAfter === '') expect(session.textRoomId).toBe('');
    });
  });

  it('room.removed clears the voice room, tells the owners and reloads', async () => {
    const session = fakeSession({ roomId: '' });
    setSession(session);
    const cleared = vi.fn();
    cleanups.push(registerSubsystem({ name: 'screen-test', events: { 'voice.cleared': cleared } }));
    patchSlice('room', { voiceRoomId: 'v9', roomPeers: [{ id: 'u2', username: 'bob' }] });
    frame({ type: 'room.removed', roomId: 'v9' });
    expect(state().room.voiceRoomId).toBe('');
    expect(state().room.roomPeers).toEqual([]);
    expect(cleared).toHaveBeenCalledTimes(1);
    await eventually(() => expect(bootstrapRequests).toBe(1));
  });
});

describe('reloadWorkspace', () => {
  let current: ReturnType<typeof fakeSession> | null = null;
  it('the call session expected is the one current before the pending ends are flushed', async () => {
    const { reloadWorkspace } = await import('./workspace');
    const session = fakeSession();
    setSession(session);
    vi.mocked(entries.calls.callSession).mockReturnValue('before');
    vi.mocked(entries.calls.flushPendingEnds).mockImplementation(async () => { vi.mocked(entries.calls.callSession).mockReturnValue('during'); });
    await reloadWorkspace();
    expect(entries.calls.reconcileActiveCall).toHaveBeenCalledWith(fresh, session, 'before');
  });

  it('a session replaced while the record loads: the record is dropped', async () => {
    const { reloadWorkspace } = await import('./workspace');
    setSession(fakeSession());
    const records = watch((current) => current.account.bootstrap);
    const running = reloadWorkspace();
    setSession(fakeSession());
    await running;
    expect(records).toEqual([]);
  });

  it('a room that is gone: the owners hear the page leave it first, then the room is left', async () => {
    const { reloadWorkspace } = await import('./workspace');
    const order: string[] = [];
    cleanups.push(registerSubsystem({ name: 'owner', events: { 'voice.leaving': () => order.push('leaving') } }));
    const session = fakeSession({ roomId: 'gone', mic: {} as MediaStreamTrack });
    vi.mocked(session.leaveRoom).mockImplementation(() => { order.push('leave'); });
    setSession(session);
    patchSlice('room', { voiceRoomId: 'gone' });
    const workspaces = watch((current) => current.account.workspace);
    await reloadWorkspace();
    expect(order).toEqual(['leaving', 'leave']);
    expect(state().room.voiceRoomId).toBe('');
    expect(workspaces).toEqual([]);
  });

  it.each<[string, (replace: () => void) => void]>([
    // saveBootstrap names the account last, so its write is the end of the cache wait.
    ['the cache write', (replace) => vi.spyOn(Storage.prototype, 'setItem').mockImplementation(replace)],
    ['the call reconciliation', (replace) => vi.mocked(entries.calls.reconcileActiveCall).mockImplementation(async () => replace())],
  ])('a session replaced during %s keeps its voice room and its granted control', async (_wait, during) => {
    const { reloadWorkspace } = await import('./workspace');
    const leaving = vi.fn();
    cleanups.push(registerSubsystem({ name: 'owner', events: { 'voice.leaving': leaving } }));
    current = fakeSession({ roomId: 'gone', mic: {} as MediaStreamTrack });
    setSession(current);
    patchSlice('room', { voiceRoomId: 'gone' });
    const next = fakeSession({ roomId: 'gone' });
    during(() => setSession(next));
    await reloadWorkspace();
    vi.restoreAllMocks();
    expect(state().link.session).toBe(next);
    expect(state().room.voiceRoomId).toBe('gone');
    expect(leaving).not.toHaveBeenCalled();
    expect(next.leaveRoom).not.toHaveBeenCalled();
  });

  it('a cache that cannot be written does not cut the reload short', async () => {
    const { reloadWorkspace } = await import('./workspace');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => { throw new Error('quota'); });
    setSession(fakeSession({ roomId: 'gone' }));
    patchSlice('room', { voiceRoomId: 'gone' });
    await reloadWorkspace();
    vi.restoreAllMocks();
    expect(state().account.bootstrap).toEqual(fresh);
    expect(entries.calls.reconcileActiveCall).toHaveBeenCalled();
    expect(state().room.voiceRoomId).toBe('');
  });

  it('refreshWorkspace shows a failed flush and keeps the record', async () => {
    const { refreshWorkspace } = await import('./workspace');
    vi.mocked(entries.calls.flushPendingEnds).mockRejectedValue(new TypeError('Failed to fetch'));
    setSession(fakeSession());
    await refreshWorkspace();
    expect(state().notice.toast).toBe('TypeError: Failed to fetch');
    expect(bootstrapRequests).toBe(0);
  });

  it('an answer that is no record changes nothing and is reported', async () => {
    const { refreshWorkspace } = await import('./workspace');
    vi.stubGlobal('fetch', async () => new Response('<html>proxy</html>', { status: 200 }));
    setSession(fakeSession({ roomId: 'v1' }));
    patchSlice('room', { voiceRoomId: 'v1' });
    const changes = watch((current) => [current.account.bootstrap, current.room.voiceRoomId].join());
    await refreshWorkspace();
    expect(state().notice.toast).toBe('Некорректный ответ сервера');
    expect(changes).toEqual([]);
  });

  it('without a session nothing happens', async () => {
    const { refreshWorkspace } = await import('./workspace');
    await refreshWorkspace();
    expect(bootstrapRequests).toBe(0);
    expect(state().notice.toast).toBe('');
  });
});

describe('notify and the activity list', () => {
  it.each([
    ['outside do-not-disturb: the toast', 'online', 'Привет', 0],
    ['in do-not-disturb: an entry, the toast untouched', 'dnd', 'shown before', 1],
  ])('%s', (_name, presence, toast, entryCount) => {
    patchSlice('notice', { toast: 'shown before' });
    setPresence(presence);
    notify('Привет');
    expect(state().notice.toast).toBe(toast);
    expect(state().activity.entries).toHaveLength(entryCount);
    if (entryCount) expect(state().activity.entries[0]!.text).toBe('Привет');
  });

  it('keeps the newest 50: the 51st entry drops the oldest', () => {
    let list = [] as ReturnType<typeof prependActivity>;
    for (let n = 1; n <= ACTIVITY_LIMIT + 1; n += 1) list = prependActivity(list, newActivityEntry(`e${n}`));
    expect(list).toHaveLength(50);
    expect(list[0]!.text).toBe('e51');
    expect(list[49]!.text).toBe('e2');
  });

  it.each([
    ['missing', null, []],
    ['not JSON', '{', []],
    ['not a list', '{"id":"a"}', []],
    ['a list of something else', '[1,2]', []],
    ['a list of entries', '[{"id":"a","text":"t"}]', [{ id: 'a', text: 't' }]],
  ])('a stored list that is %s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem('quorvane.activity:me', stored);
    expect(loadActivity('me')).toEqual(expected);
  });

  // A name or text far beyond the server's limits, as a broken or hostile server may send.
  const long = 'я'.repeat(199_999) + '😀';
  const cut = (prefix: string) => (prefix + long).slice(0, ACTIVITY_TEXT_LIMIT);
  it.each<[string, () => void, string, boolean]>([
    ['a notice in do-not-disturb', () => { setPresence('dnd'); notify(long); }, cut(''), false],
    ['a list stored before, with a caller', () => {
      localStorage.setItem('quorvane.activity:me', JSON.stringify([{ id: 'a', text: `Вызов от ${long}`, from: { id: 'u2', username: long } }]));
      patchSlice('activity', { entries: loadActivity('me') });
    }, cut('Вызов от '), true],
  ])('an entry\'s texts are cut before they are kept: %s', (_name, add, text, caller) => {
    add();
    const [entry] = state().activity.entries;
    expect(entry?.text).toBe(text);
    if (caller) expect(entry?.from).toEqual({ id: 'u2', username: cut('') });
    expect(JSON.stringify(state().activity.entries).length).toBeLessThan(4 * ACTIVITY_TEXT_LIMIT);
  });

  it('a cut never leaves half of a character that takes two code units', () => {
    const text = newActivityEntry(`${'a'.repeat(ACTIVITY_TEXT_LIMIT - 1)}😀`).text;
    expect(text).toBe('a'.repeat(ACTIVITY_TEXT_LIMIT - 1));
  });

  it('entries are stored per account and read back', () => {
    const entry = newActivityEntry('Вызов от bob', { id: 'u2', username: 'bob' });
    storeActivity('me', [entry]);
    expect(loadActivity('me')).toEqual([entry]);
    expect(loadActivity('other')).toEqual([]);
    expect(entry.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});

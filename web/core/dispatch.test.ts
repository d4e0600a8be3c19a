import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTIVITY_LIMIT, loadActivity, newActivityEntry, notifyWith, prependActivity, storeActivity } from './activity';
import type { Bootstrap, ChatMessage } from './records';
import type { RealtimeSession } from './session';
import type { SessionEvent } from './sessionEvents';
import { testPort, type TestPort } from './testPort';

const message = (id: string, roomId: string): ChatMessage => ({
  id, room_id: roomId, user_id: 'u2', username: 'bob', body: 'привет', created_at: '2026-01-01T00:00:00Z',
});

const fresh: Bootstrap = {
  user: { id: 'me', username: 'ann' }, iceServers: [{ urls: 'stun:x' }], ownPresence: 'away',
  contacts: [{ id: 'u2', username: 'bob', status: 'accepted', requested_by: 'u2' }],
  rooms: [{ id: 'v1', name: 'voice', kind: 'voice', community_id: 'k' }], communities: [], calls: [],
};

function fakeSession(overrides: Partial<RealtimeSession> = {}) {
  const session = {
    base: 'http://s', token: 'tok', me: { id: 'me', username: 'ann' }, roomId: '', textRoomId: '', mic: null,
    displayRoomId() { return this.textRoomId !== '' ? this.textRoomId : this.roomId; },
    stopMicrophone: vi.fn(), leaveRoom: vi.fn(function (this: { roomId: string }) { this.roomId = ''; }),
    refreshIceServers: vi.fn(), toggleMic: vi.fn(async () => undefined), unsubscribeText: vi.fn(),
    ...overrides,
  };
  return session as unknown as RealtimeSession & typeof session;
}

let port: TestPort;
let bootstrapRequests: number;

// The store opens its database once per module, so every test uses rooms of its own.
beforeEach(() => {
  vi.stubGlobal('indexedDB', new IDBFactory());
  localStorage.clear();
  port = testPort();
  bootstrapRequests = 0;
  vi.stubGlobal('fetch', async (url: string) => {
    if (url.endsWith('/api/bootstrap')) bootstrapRequests += 1;
    return new Response(JSON.stringify(fresh), { status: 200 });
  });
});

afterEach(() => vi.unstubAllGlobals());

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the dispatch table', () => {
  it.each<[string, SessionEvent, (p: TestPort) => void]>([
    ['status sets the network status', { type: 'status', status: 'Нет связи' },
      (p) => expect(p.setNetworkStatus).toHaveBeenCalledWith('Нет связи')],
    ['error notifies its text', { type: 'error', message: 'Нет доступа' }, (p) => expect(p.state.toast).toBe('Нет доступа')],
    ['latency sets the report', { type: 'latency', server: 12, peers: { a: 3 } },
      (p) => expect(p.setLatency).toHaveBeenCalledWith({ server: 12, peers: { a: 3 } })],
    ['room sets the peers', { type: 'room', roomId: 'v1', peers: [{ id: 'u2', username: 'bob' }] },
      (p) => expect(p.setRoomPeers).toHaveBeenCalledWith([{ id: 'u2', username: 'bob' }])],
    ['presence sets the peers', { type: 'presence', peers: [] }, (p) => expect(p.setRoomPeers).toHaveBeenCalledWith([])],
    ['call.connection does nothing', { type: 'call.connection', callId: 'c', sessionId: 's', userId: 'u', connected: true },
      (p) => expect(p.state.toast).toBe('')],
  ])('%s', async (_name, event, check) => {
    port.handleSessionEvent(event);
    await settle();
    check(port);
  });

  it.each<[string, SessionEvent]>([
    ['workspace', { type: 'workspace' }],
    ['contacts', { type: 'contacts' }],
  ])('%s reloads the workspace', async (_name, event) => {
    port.sessionRef.current = fakeSession();
    port.handleSessionEvent(event);
    await vi.waitFor(() => expect(port.setBootstrap).toHaveBeenCalledWith(fresh));
    expect(bootstrapRequests).toBe(1);
    expect(port.presenceRef.current).toBe('away');
    expect(port.state.contacts).toEqual(fresh.contacts);
  });

  it('room.removed clears the voice room, revokes control silently and reloads', async () => {
    const session = fakeSession({ roomId: '' });
    port.sessionRef.current = session;
    port.handleSessionEvent({ type: 'room.removed', roomId: 'v9' });
    expect(session.stopMicrophone).toHaveBeenCalled();
    expect(port.setMicOn).toHaveBeenCalledWith(false);
    expect(port.setVoiceRoomId).toHaveBeenCalledWith('');
    expect(port.setRoomPeers).toHaveBeenCalledWith([]);
    expect(port.setShownMessages).toHaveBeenCalledWith([]);
    expect(port.setScreenStreams).toHaveBeenCalledWith(new Map());
    expect(port.seams.control.revokeControl).toHaveBeenCalledWith(port, false);
    await vi.waitFor(() => expect(bootstrapRequests).toBe(1));
  });

  it('contact.presence changes only that contact', () => {
    port.state.contacts = [
      { id: 'u2', username: 'bob', status: 'accepted', requested_by: 'u2', presence: 'online', extra: 1 },
      { id: 'u3', username: 'eve', status: 'accepted', requested_by: 'me', presence: 'online' },
    ];
    port.handleSessionEvent({ type: 'contact.presence', userId: 'u2', presence: 'away', last_seen: 't' });
    expect(port.state.contacts).toEqual([
      { id: 'u2', username: 'bob', status: 'accepted', requested_by: 'u2', presence: 'away', last_seen: 't', extra: 1 },
      { id: 'u3', username: 'eve', status: 'accepted', requested_by: 'me', presence: 'online' },
    ]);
  });

  it.each([
    ['the displayed room shows the merged history', 'r1', true],
    ['another room only stores it', 'r2', false],
  ])('history: %s', async (_name, shown, expected) => {
    port.sessionRef.current = fakeSession({ textRoomId: shown });
    port.handleSessionEvent({ type: 'history', roomId: 'r1', messages: [message('m2', 'r1'), message('m1', 'r1')] });
    port.handleSessionEvent({ type: 'message', message: message('m3', 'r1') });
    await settle();
    await vi.waitFor(async () => {
      const { loadHistory } = await import('../messages/localStore');
      expect((await loadHistory('me', 'r1')).map((m) => m.id)).toEqual(['m2', 'm1', 'm3']);
    });
    if (expected) await vi.waitFor(() => expect(port.setShownMessages).toHaveBeenCalledTimes(2));
    else expect(port.setShownMessages).not.toHaveBeenCalled();
  });

  it('a message without a room goes to the voice room', async () => {
    port.sessionRef.current = fakeSession({ roomId: 'v1' });
    const { room_id: _room, ...voiceMessage } = message('m1', 'x');
    port.handleSessionEvent({ type: 'message', message: voiceMessage as ChatMessage });
    await vi.waitFor(() => expect(port.setShownMessages).toHaveBeenCalledWith([voiceMessage]));
  });

  it('history without a session does nothing', async () => {
    port.handleSessionEvent({ type: 'history', roomId: 'r1', messages: [message('m1', 'r1')] });
    await settle();
    expect(port.setShownMessages).not.toHaveBeenCalled();
  });

  it('chat.changed deletes locally and is re-announced as a window event', async () => {
    port.sessionRef.current = fakeSession({ textRoomId: 'r5' });
    const heard: unknown[] = [];
    const listener = (event: Event) => heard.push((event as CustomEvent).detail);
    window.addEventListener('quorvane-chat-changed', listener);
    port.handleSessionEvent({ type: 'history', roomId: 'r5', messages: [message('m1', 'r5'), message('m2', 'r5')] });
    const change: SessionEvent = { type: 'chat.changed', scope: 'room:r5', messageId: 'm1', action: 'delete' };
    port.handleSessionEvent(change);
    window.removeEventListener('quorvane-chat-changed', listener);
    expect(heard).toEqual([change]);
    await vi.waitFor(() => expect(port.setShownMessages).toHaveBeenLastCalledWith([message('m2', 'r5')]));
  });

  it('direct.message is re-announced with the message as detail', () => {
    const heard: unknown[] = [];
    const listener = (event: Event) => heard.push((event as CustomEvent).detail);
    window.addEventListener('quorvane-direct-message', listener);
    port.handleSessionEvent({ type: 'direct.message', message: message('d1', 'x') });
    window.removeEventListener('quorvane-direct-message', listener);
    expect(heard).toEqual([message('d1', 'x')]);
  });

  it.each([
    ['outside do-not-disturb: entry and toast', 'online', 'r9', 1, 'bob в #general: привет'],
    ['in do-not-disturb: entry only', 'dnd', 'r9', 1, ''],
    ['for the displayed room: nothing', 'online', 'r1', 0, ''],
  ])('community.notification %s', (_name, presence, displayed, entries, toast) => {
    port.presenceRef.current = presence;
    port.sessionRef.current = fakeSession({ textRoomId: displayed });
    port.handleSessionEvent({
      type: 'community.notification', communityId: 'k', roomId: 'r1', roomName: 'general', message: message('m', 'r1'),
    });
    expect(port.state.activity).toHaveLength(entries);
    if (entries) expect(port.state.activity[0]!.text).toBe('bob в #general: привет');
    expect(port.state.toast).toBe(toast);
  });

  it.each<SessionEvent>([
    { type: 'incoming.call', callId: 'c', sessionId: 's', from: { id: 'u2', username: 'bob' } },
    { type: 'call.state', callId: 'c', sessionId: 's', state: 'active' },
    { type: 'call.moved', callId: 'c2', previousCallId: 'c', sessionId: 's', participants: [] },
    { type: 'file.offer', from: 'u2', id: 'f', name: 'a.txt', size: 1 },
    { type: 'file.progress', peerId: 'u2', name: 'a.txt', percent: 5 },
    { type: 'screen.available', peerId: 'u2', available: true },
    { type: 'share.ended' },
    { type: 'control.request', from: 'u2' },
    { type: 'control.input', from: 'u2', session: 's', event: { kind: 'move', x: 0, y: 0 } },
  ])('$type goes to the case its subsystem registered', (event) => {
    const handled = vi.fn();
    port.seams.sessionEvents = { [event.type]: handled };
    port.handleSessionEvent(event);
    expect(handled).toHaveBeenCalledWith(event, port);
  });

  it('an event without a registered case, and an unknown type, are ignored', () => {
    port.handleSessionEvent({ type: 'share.ended' });
    port.handleSessionEvent({ type: 'no.such.event' } as unknown as SessionEvent);
    expect(port.state.toast).toBe('');
    expect(port.state.activity).toEqual([]);
  });
});

describe('reloadWorkspace', () => {
  it('a session replaced while the record loads: the record is dropped', async () => {
    const { reloadWorkspace } = await import('./workspace');
    port.sessionRef.current = fakeSession();
    const running = reloadWorkspace(port);
    port.sessionRef.current = fakeSession();
    await running;
    expect(port.setBootstrap).not.toHaveBeenCalled();
  });

  it('a room that is gone: the microphone goes off first, then the room is left', async () => {
    const { reloadWorkspace } = await import('./workspace');
    const order: string[] = [];
    const session = fakeSession({ roomId: 'gone', mic: {} as MediaStreamTrack });
    vi.mocked(session.toggleMic).mockImplementation(async () => { order.push('mic'); });
    vi.mocked(session.leaveRoom).mockImplementation(() => { order.push('leave'); });
    port.sessionRef.current = session;
    await reloadWorkspace(port);
    expect(order).toEqual(['mic', 'leave']);
    expect(port.setVoiceRoomId).toHaveBeenCalledWith('');
    expect(port.seams.control.revokeControl).toHaveBeenCalledWith(port, false);
    expect(port.setWorkspace).not.toHaveBeenCalled();
  });

  it('a cache that cannot be written does not cut the reload short', async () => {
    const { reloadWorkspace } = await import('./workspace');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => { throw new Error('quota'); });
    port.sessionRef.current = fakeSession({ roomId: 'gone' });
    await reloadWorkspace(port);
    vi.restoreAllMocks();
    expect(port.setBootstrap).toHaveBeenCalledWith(fresh);
    expect(port.seams.calls.reconcileActiveCall).toHaveBeenCalled();
    expect(port.setVoiceRoomId).toHaveBeenCalledWith('');
  });

  it('refreshWorkspace shows a failed flush and keeps the record', async () => {
    const { refreshWorkspace } = await import('./workspace');
    vi.mocked(port.seams.calls.flushPendingEnds).mockRejectedValue(new TypeError('Failed to fetch'));
    port.sessionRef.current = fakeSession();
    await refreshWorkspace(port);
    expect(port.state.toast).toBe('TypeError: Failed to fetch');
    expect(bootstrapRequests).toBe(0);
  });

  it('an answer that is no record changes nothing and is reported', async () => {
    const { refreshWorkspace } = await import('./workspace');
    vi.stubGlobal('fetch', async () => new Response('<html>proxy</html>', { status: 200 }));
    port.sessionRef.current = fakeSession({ roomId: 'v1' });
    await refreshWorkspace(port);
    expect(port.state.toast).toBe('Error: Некорректный ответ сервера');
    expect(port.setBootstrap).not.toHaveBeenCalled();
    expect(port.setVoiceRoomId).not.toHaveBeenCalled();
  });

  it('without a session nothing happens', async () => {
    const { refreshWorkspace } = await import('./workspace');
    await refreshWorkspace(port);
    expect(bootstrapRequests).toBe(0);
    expect(port.state.toast).toBe('');
  });
});

describe('notify and the activity list', () => {
  it.each([
    ['outside do-not-disturb: the toast', 'online', 'Привет', 0],
    ['in do-not-disturb: an entry, the toast untouched', 'dnd', 'shown before', 1],
  ])('%s', (_name, presence, toast, entries) => {
    port.state.toast = 'shown before';
    port.presenceRef.current = presence;
    notifyWith(port, 'Привет');
    expect(port.state.toast).toBe(toast);
    expect(port.state.activity).toHaveLength(entries);
    if (entries) expect(port.state.activity[0]!.text).toBe('Привет');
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

  it('entries are stored per account and read back', () => {
    const entry = newActivityEntry('Вызов от bob', { id: 'u2', username: 'bob' });
    storeActivity('me', [entry]);
    expect(loadActivity('me')).toEqual([entry]);
    expect(loadActivity('other')).toEqual([]);
    expect(entry.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});

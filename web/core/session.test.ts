import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { Bootstrap } from './protocol';
import { RealtimeSession, reconnectDelay, socketUrl, type OwnedFrame, type RoomPeers } from './session';
import type { SessionEvent } from './sessionEvents';
import { eventually } from '../testing/eventually';

// A socket under the test's control: it records what the session sends and lets the test
// open it, deliver frames and close it.
class FakeSocket {
  static readonly CONNECTING = 0;
  static readonly OPEN = 1;
  static readonly CLOSING = 2;
  static readonly CLOSED = 3;
  static all: FakeSocket[] = [];
  readyState = FakeSocket.CONNECTING;
  sent: Record<string, unknown>[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((event: { data: string }) => void) | null = null;
  onerror: (() => void) | null = null;
  onclose: ((event: { code: number }) => void) | null = null;
  closeCalls = 0;

  constructor(readonly url: string) {
    FakeSocket.all.push(this);
  }

  send(text: string): void {
    this.sent.push(JSON.parse(text));
  }

  close(): void {
    this.closeCalls += 1;
    this.readyState = FakeSocket.CLOSED;
  }

  open(): void {
    this.readyState = FakeSocket.OPEN;
    this.onopen?.();
  }

  frame(message: unknown): void {
    this.onmessage?.({ data: typeof message === 'string' ? message : JSON.stringify(message) });
  }

  lose(code = 1006): void {
    this.readyState = FakeSocket.CLOSED;
    this.onclose?.({ code });
  }

  types(): unknown[] {
    return this.sent.map((m) => m.type);
  }
}

const bootstrap: Bootstrap = {
  user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], rooms: [], communities: [], calls: [],
};

let events: SessionEvent[];
// The frames handed on to their owners, and the sessions they came with.
let handed: OwnedFrame[];
let handedBy: RealtimeSession[];
let session: RealtimeSession;

function latest(): FakeSocket {
  return FakeSocket.all[FakeSocket.all.length - 1]!;
}

function online(): FakeSocket {
  session.connect();
  const socket = latest();
  socket.open();
  socket.frame({ type: 'auth.ok' });
  return socket;
}

function nonLatency(): SessionEvent[] {
  return events.filter((event) => event.type !== 'latency');
}

beforeEach(() => {
  // The heartbeat reads the monotonic clock, so performance is faked along with the timers.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance', 'Date'] });
  FakeSocket.all = [];
  vi.stubGlobal('WebSocket', FakeSocket);
  localStorage.clear();
  events = [];
  handed = [];
  handedBy = [];
  session = new RealtimeSession('https://10.0.0.1:8443/', 'tok', bootstrap, (event) => events.push(event), (frame, from) => {
    handed.push(frame);
    handedBy.push(from);
  });
});

afterEach(() => {
  session.close();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('connection', () => {
  it.each([
    ['http://1.2.3.4:8080', 'ws://1.2.3.4:8080/ws'],
    ['https://1.2.3.4:8443/', 'wss://1.2.3.4:8443/ws'],
  ])('%s gives %s', (base, url) => {
    expect(socketUrl(base)).toBe(url);
  });

  it('authenticates on open with the token and the device kind', () => {
    session.connect();
    expect(events).toEqual([{ type: 'status', status: 'connecting' }]);
    latest().open();
    expect(latest().sent).toEqual([{ type: 'auth', token: 'tok', device: 'linux' }]);
  });

  it('an error before auth.ok is the token refused; after a reconnection the new socket starts unauthenticated', async () => {
    const socket = online();
    socket.frame({ type: 'error', message: 'Нет доступа' });
    socket.lose();
    await vi.advanceTimersByTimeAsync(1_000);
    latest().open();
    latest().frame({ type: 'error', message: 'Сессия недействительна. Войдите снова.' });
    await Promise.resolve();
    expect(nonLatency().filter((event) => event.type === 'error' || event.type === 'auth.refused')).toEqual([
      { type: 'error', message: 'Нет доступа' },
      { type: 'auth.refused', message: 'Сессия недействительна. Войдите снова.' },
    ]);
  });

  it('auth.ok: ping, then "В сети" and "workspace", then the room and subscription again', () => {
    session.joinRoom('voice-1');
    session.subscribeText('text-1');
    const socket = online();
    expect(socket.types()).toEqual(['auth', 'ping', 'room.join', 'text.subscribe']);
    expect(nonLatency().slice(1)).toEqual([{ type: 'status', status: 'online' }, { type: 'workspace' }]);
  });

  it('messages sent before the socket opens are dropped, not queued', () => {
    session.connect();
    session.sendChat('hello');
    latest().open();
    expect(latest().types()).toEqual(['auth']);
  });

  it('between open and auth.ok nothing but auth goes out: the room and subscription go once, after it', () => {
    session.connect();
    const socket = latest();
    socket.open();
    session.joinRoom('voice-1');
    session.subscribeText('text-1');
    expect(session.sendChat('hello')).toBe(false);
    expect(socket.types()).toEqual(['auth']);
    socket.frame({ type: 'auth.ok' });
    expect(socket.types()).toEqual(['auth', 'ping', 'room.join', 'text.subscribe']);
  });

  it('the reconnection waits 1, 2, 4, 8, 16, 30, 30 s and auth.ok starts again at 1 s', () => {
    session.connect();
    const waits: number[] = [];
    for (let attempt = 0; attempt < 7; attempt += 1) {
      const before = FakeSocket.all.length;
      latest().lose();
      let waited = 0;
      while (FakeSocket.all.length === before) {
        vi.advanceTimersByTime(1_000);
        waited += 1_000;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([1_000, 2_000, 4_000, 8_000, 16_000, 30_000, 30_000]);
    latest().open();
    latest().frame({ type: 'auth.ok' });
    latest().lose();
    vi.advanceTimersByTime(999);
    const count = FakeSocket.all.length;
    vi.advanceTimersByTime(1);
    expect(FakeSocket.all.length).toBe(count + 1);
  });

  it.each([[0, 1_000], [4, 16_000], [5, 30_000], [2_000, 30_000]])('attempt %i waits %i ms', (attempt, delay) => {
    expect(reconnectDelay(attempt)).toBe(delay);
  });

  it('a heartbeat without pongs for more than 30 s drops the link, then closes the socket', () => {
    const socket = online();
    events = [];
    vi.advanceTimersByTime(30_000);
    expect(socket.closeCalls).toBe(0);
    expect(socket.types().filter((t) => t === 'ping')).toHaveLength(4);
    vi.advanceTimersByTime(10_000);
    expect(socket.closeCalls).toBe(1);
    expect(nonLatency()).toEqual([{ type: 'status', status: 'offline' }]);
    socket.lose(1006);
    expect(nonLatency()).toHaveLength(1);
    vi.advanceTimersByTime(1_000);
    expect(FakeSocket.all).toHaveLength(2);
  });

  it('a pong of the last ping measures latency; one of an older ping only keeps the link', () => {
    const socket = online();
    const firstPing = socket.sent[1]!.sent;
    vi.advanceTimersByTime(10_000);
    const secondPing = socket.sent[2]!.sent;
    events = [];
    socket.frame({ type: 'pong', sent: firstPing });
    expect(events).toEqual([]);
    vi.advanceTimersByTime(25);
    socket.frame({ type: 'pong', sent: secondPing });
    return eventually(() => expect(events).toEqual([{ type: 'latency', server: 25, peers: {} }]));
  });

  it('close code 4001: latency, the replaced status, the texts given back, the replacement with its text last, and no reconnection', () => {
    const media = fakeMedia();
    session.attachPeers(media);
    const socket = online();
    events = [];
    const order: string[] = [];
    session.sendChat('waits for its echo', () => order.push('given back'));
    session.onEvent = (event) => {
      events.push(event);
      order.push(event.type);
    };
    socket.lose(4001);
    expect(events).toEqual([
      { type: 'latency', server: null, peers: {} },
      { type: 'status', status: 'replaced' },
      { type: 'replaced', neverOnline: false },
      { type: 'error', message: 'Аккаунт открыт на другом устройстве. Войдите снова.' },
    ]);
    expect(order).toEqual(['latency', 'status', 'given back', 'replaced', 'error']);
    expect(media.stopMicrophone).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(120_000);
    expect(FakeSocket.all).toHaveLength(1);
  });

  it('close code 4001 before the first auth.ok: replaced before it was ever online, the notice left to the owner', () => {
    session.connect();
    latest().open();
    latest().lose(4001);
    expect(nonLatency()).toEqual([
      { type: 'status', status: 'connecting' },
      { type: 'status', status: 'replaced' },
      { type: 'replaced', neverOnline: true },
    ]);
  });

  it('a stale socket: its frames, errors and close change nothing', () => {
    session.connect();
    const first = latest();
    first.lose();
    vi.advanceTimersByTime(1_000);
    const second = latest();
    second.open();
    second.frame({ type: 'auth.ok' });
    events = [];
    first.frame({ type: 'workspace.changed' });
    first.onerror?.();
    first.lose();
    expect(events).toEqual([]);
    expect(FakeSocket.all).toHaveLength(2);
  });

  it('after close, old frames and the old close emit nothing and latency stops', () => {
    const socket = online();
    session.close();
    expect(socket.closeCalls).toBe(1);
    events = [];
    socket.frame({ type: 'workspace.changed' });
    socket.lose();
    vi.advanceTimersByTime(60_000);
    expect(events).toEqual([]);
  });

  it('before the first connect, latency is reported every 5 s', () => {
    vi.advanceTimersByTime(5_000);
    return eventually(() => expect(events).toEqual([{ type: 'latency', server: null, peers: {} }]));
  });

  it('the socket error event shows "Нет связи" for the current socket', () => {
    session.connect();
    latest().onerror?.();
    expect(events[1]).toEqual({ type: 'status', status: 'offline' });
  });

  it('a frame that is not JSON and a failing owner become "error" events; the socket stays', async () => {
    const socket = online();
    events = [];
    socket.frame('not json');
    await eventually(() => expect(events[0]?.type).toBe('error'));
    expect((events[0] as { message: string }).message).toMatch(/^SyntaxError: /);
    let failOnce = true;
    session.onFrame = (frame) => {
      if (failOnce && frame.type === 'contacts.changed') {
        failOnce = false;
        throw new Error('owner failed');
      }
    };
    socket.frame({ type: 'contacts.changed' });
    await eventually(() => expect(events[1]).toEqual({ type: 'error', message: 'owner failed' }));
    expect(socket.closeCalls).toBe(0);
  });
});

function fakeMedia(): { [K in keyof RoomPeers]: Mock<RoomPeers[K]> } {
  return {
    ensurePeer: vi.fn(), dropPeer: vi.fn(), dropPeers: vi.fn(), handleSignal: vi.fn(async () => undefined), stopMicrophone: vi.fn(),
    close: vi.fn(), roundTrips: vi.fn(async () => ({ u2: 42 })),
  };
}

const chat = { id: 'm1', room_id: 'r1', user_id: 'u2', username: 'bob', body: 'hi', created_at: '2026-01-01T00:00:00Z' };
const bob = { id: 'u2', username: 'bob', device: 'web' };

describe('server frame -> frames sent, events, and the frame handed on to its owners', () => {
  it.each<[string, Record<string, unknown>, unknown[], SessionEvent[], boolean]>([
    ['room.joined', { type: 'room.joined', roomId: 'v1', peers: [bob, { id: 'me', username: 'ann' }] }, [], [], true],
    ['room.presence', { type: 'room.presence', peers: [{ id: 'me', username: 'ann' }, bob] }, [], [], true],
    ['room.peer_joined', { type: 'room.peer_joined', peer: bob }, [], [{ type: 'status', status: 'online' }], false],
    ['room.peer_left', { type: 'room.peer_left', peerId: 'u2' }, [], [], false],
    ['text.removed', { type: 'text.removed' }, ['text.unsubscribe'], [], true],
    ['chat.history', { type: 'chat.history', roomId: 'r1', messages: [chat] }, [], [], true],
    ['call.ringing', { type: 'call.ringing', callId: 'c', sessionId: 's', from: bob }, [], [], true],
    ['call.connection', { type: 'call.connection', callId: 'c', sessionId: 's', userId: 'u2', connected: true }, [], [], true],
    ['call.moved', { type: 'call.moved', callId: 'c2', previousCallId: 'c', sessionId: 's', participants: [bob] }, [], [], true],
    ['call.state', { type: 'call.state', callId: 'c', sessionId: 's', state: 'active' }, [], [], true],
    ['direct.message', { type: 'direct.message', message: chat }, [], [], true],
    ['community.notification',
      { type: 'community.notification', communityId: 'k', roomId: 'r1', roomName: 'general', message: chat }, [], [], true],
    ['workspace.changed', { type: 'workspace.changed' }, [], [], true],
    ['room.removed', { type: 'room.removed', roomId: 'other' }, ['room.leave'], [], true],
    ['chat.changed', { type: 'chat.changed', scope: 'room:r1', messageId: 'm1', action: 'delete' }, [], [], true],
    ['chat.message', { type: 'chat.message', message: chat }, [], [], true],
    ['contact.presence', { type: 'contact.presence', userId: 'u2', presence: 'away', last_seen: 'x' }, [], [], true],
    ['contacts.changed', { type: 'contacts.changed' }, [], [], true],
    ['rtc.signal', { type: 'rtc.signal', from: 'u2', data: { candidate: null } }, [], [], false],
    ['error', { type: 'error', message: 'Нет доступа' }, [], [{ type: 'error', message: 'Нет доступа' }], false],
    ['an unknown type', { type: 'something.new' }, [], [], false],
  ])('%s', async (_name, frame, frames, expected, handedOn) => {
    const media = fakeMedia();
    session.attachPeers(media);
    const socket = online();
    socket.sent = [];
    events = [];
    socket.frame(frame);
    await Promise.resolve();
    expect(socket.types()).toEqual(frames);
    expect(nonLatency()).toEqual(expected);
    expect(handed).toEqual(handedOn ? [frame] : []);
    expect(handedBy).toEqual(handedOn ? [session] : []);
  });

  it.each<[string, unknown]>([
    ['room.removed without its room', { type: 'room.removed' }],
    ['room.peer_joined with a peer that has no id', { type: 'room.peer_joined', peer: { username: 'bob' } }],
    ['room.presence whose peers are no list', { type: 'room.presence', peers: 'bob' }],
    ['rtc.signal without its sender', { type: 'rtc.signal', data: { candidate: null } }],
    ['a frame that is a list', [{ type: 'text.removed' }]],
  ])('a frame that does not decode (%s) changes nothing and warns once', async (_name, frame) => {
    const media = fakeMedia();
    session.attachPeers(media);
    const socket = online();
    session.joinRoom('v1');
    session.subscribeText('t1');
    socket.sent = [];
    events = [];
    for (const call of Object.values(media)) call.mockClear();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    socket.frame(frame);
    await Promise.resolve();
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
    expect(socket.sent).toEqual([]);
    expect(events).toEqual([]);
    expect(handed).toEqual([]);
    expect([session.roomId, session.textRoomId]).toEqual(['v1', 't1']);
    for (const call of Object.values(media)) expect(call).not.toHaveBeenCalled();
  });

  it('the session\'s own part runs before the event and before the frame goes on', async () => {
    const media = fakeMedia();
    session.attachPeers(media);
    const socket = online();
    session.joinRoom('v1');
    session.subscribeText('t1');
    // Expectations inside the callbacks would be caught by the session, so the state is noted.
    const seen: string[] = [];
    session.onEvent = (event) => {
      if (event.type === 'status') seen.push(`status:${media.ensurePeer.mock.calls.length}`);
    };
    session.onFrame = (frame) => {
      if (frame.type === 'room.removed') seen.push(`room.removed:${session.roomId}`);
      if (frame.type === 'text.removed') seen.push(`text.removed:${session.textRoomId}`);
    };
    socket.frame({ type: 'room.peer_joined', peer: bob });
    socket.frame({ type: 'room.removed', roomId: 'v1' });
    socket.frame({ type: 'text.removed' });
    socket.frame({ type: 'rtc.signal', from: 'u2', data: { description: null } });
    expect(seen).toEqual(['status:1', 'room.removed:', 'text.removed:']);
    expect(media.stopMicrophone).toHaveBeenCalledTimes(1);
    expect(media.handleSignal).toHaveBeenCalledWith('u2', { description: null });
    // A repeated auth.ok does not subscribe the removed text room again.
    socket.sent = [];
    socket.frame({ type: 'auth.ok' });
    expect(socket.types()).toEqual(['ping']);
  });
});

describe('room and chat operations', () => {
  it('sendChat carries the text room only while one is subscribed', () => {
    const socket = online();
    socket.sent = [];
    session.sendChat('a');
    session.subscribeText('t1');
    session.sendChat('b');
    expect(socket.sent).toEqual([
      { type: 'chat.send', body: 'a', clientId: expect.stringMatching(/^[0-9a-f]{32}$/) },
      { type: 'text.subscribe', roomId: 't1' },
      { type: 'chat.send', body: 'b', roomId: 't1', clientId: expect.stringMatching(/^[0-9a-f]{32}$/) },
    ]);
    expect(socket.sent[0]!.clientId).not.toBe(socket.sent[2]!.clientId);
  });

  const echo = (roomId: string, body: string, more: Record<string, unknown> = {}) => ({
    type: 'chat.message',
    message: { id: `m-${body}`, room_id: roomId, user_id: 'me', username: 'ann', body, created_at: '2026-01-01T00:00:00Z', ...more },
  });

  const own = (id: string, body: string, more: Record<string, unknown> = {}) => ({
    id, room_id: 't1', user_id: 'me', username: 'ann', body, created_at: '2026-01-01T00:00:00Z', ...more,
  });
  const history = (...messages: unknown[]) => ({ type: 'chat.history', roomId: 't1', messages });

  // Sent "a", "b" (and what `texts` adds) into t1 after the message "seen" came; `before` runs
  // on the first socket, then the heartbeat gives up on it and the next socket gets `after`.
  it.each<[string, string[], (socket: FakeSocket) => void, unknown[], string[]]>([
    ['the echoes came before the loss', [], (socket) => { socket.frame(echo('t1', 'a')); socket.frame(echo('t1', 'b')); },
      [history()], []],
    ['no echo, and the history holds neither', [], () => undefined, [history(own('seen', 'x', { user_id: 'bob' }))], ['a', 'b']],
    ['the history holds both', [], () => undefined, [history(own('seen', 'x', { user_id: 'bob' }), own('m1', 'a'), own('m2', 'b'))], []],
    ['the echo of the first came, the history holds the second', [], (socket) => socket.frame(echo('t1', 'a')),
      [history(own('m1', 'a'), own('m2', 'b'))], []],
    ['the history holds only the second', [], () => undefined, [history(own('m2', 'b'))], ['a']],
    ['the history holds the texts from another author, or as my picture', [], () => undefined,
      [history(own('m1', 'a', { user_id: 'bob' }), own('m2', 'b', { image_id: 'i1' }))], ['a', 'b']],
    ['the history holds the same text of mine only from before it was sent', [], () => undefined,
      [history(own('old', 'a'), own('seen', 'x', { user_id: 'bob' }), own('m2', 'b'))], ['a']],
    ['a text sent twice, held once', ['a'], () => undefined, [history(own('m1', 'a'), own('m2', 'b'))], ['a']],
    ['their echoes on the next socket, then a history without them', [], () => undefined,
      [echo('t1', 'b'), echo('t1', 'a'), history()], []],
    ['a history of another room first', [], () => undefined, [{ ...history(), roomId: 't2' }, history(own('m1', 'a'))], ['b']],
  ])('a text whose link was lost before its echo goes back only if the fresh history does not hold it (%s)', async (_name, texts, before, after, back) => {
    session.subscribeText('t1');
    const socket = online();
    socket.frame(echo('t1', 'x', { id: 'seen', user_id: 'bob' }));
    const given: string[] = [];
    for (const text of ['a', 'b', ...texts]) expect(session.sendChat(text, () => given.push(text))).toBe(true);
    before(socket);
    await Promise.resolve();
    // The socket stays open and silent: the heartbeat gives up; nothing goes back yet.
    vi.advanceTimersByTime(40_000);
    socket.lose(1006);
    await vi.advanceTimersByTimeAsync(1_000);
    const next = online();
    expect(next.types()).toContain('text.subscribe');
    expect(given).toEqual([]);
    for (const frame of after) next.frame(frame);
    await Promise.resolve();
    expect(given).toEqual(back);
    // Each goes back once: a later history or loss gives nothing more.
    next.frame(history());
    next.lose(1006);
    await vi.advanceTimersByTimeAsync(2_000);
    online().frame(history());
    await Promise.resolve();
    expect(given).toEqual(back);
  });

  // A busy room over the cut: "a" went out after "seen", and the fresh history of 100 others
  // no longer reaches back to it. `keepsIds`: the server echoed the ids of earlier texts.
  /**
   * "a" sent into t1 after the message "seen" came (with an id when `keepsIds`), and its socket
   * lost before the echo; answers the next socket, with nothing sent on it yet.
   */
  async function lostAfterSeen(keepsIds: boolean) {
    session.subscribeText('t1');
    const socket = online();
    socket.frame(echo('t1', 'x', { id: 'seen', user_id: 'bob', ...(keepsIds ? { client_id: 'bobs' } : {}) }));
    const given: boolean[] = [];
    session.sendChat('a', (doubtful) => given.push(doubtful));
    const { clientId } = socket.sent[socket.sent.length - 1]!;
    socket.lose(1006);
    await vi.advanceTimersByTimeAsync(1_000);
    const next = online();
    next.sent = [];
    return { given, clientId, next };
  }

  it.each<[string, boolean, (clientId: string) => unknown[], boolean[], number]>([
    ['a server without ids: it goes back, marked as maybe stored', false, () => [], [true], 0],
    ['a server with ids: sent again under its id, nothing goes back', true, () => [], [], 1],
    ['a server with ids whose history holds it by its id, whatever else: settled', true, (id) => [own('m-a', 'a', { client_id: id })], [], 0],
  ])('a text whose history no longer reaches back (%s)', async (_name, keepsIds, held, back, resent) => {
    const { given, clientId, next } = await lostAfterSeen(keepsIds);
    const others = Array.from({ length: 100 }, (_, at) => own(`o${at}`, `${at}`, { user_id: 'bob' }));
    next.frame(history(...held(String(clientId)), ...others));
    await Promise.resolve();
    expect(given).toEqual(back);
    expect(next.sent).toEqual(Array.from({ length: resent }, () => ({ type: 'chat.send', body: 'a', roomId: 't1', clientId })));
    // The server's answer to the repeat settles it: a later loss gives nothing back.
    if (resent > 0) next.frame(echo('t1', 'a', { client_id: clientId }));
    next.lose(1006);
    await vi.advanceTimersByTimeAsync(2_000);
    online().frame(history());
    await Promise.resolve();
    expect(given).toEqual(back);
  });

  /** In room t1, "a" sent before a lost link and "b" after it, neither echoed. */
  async function lostAndWaiting() {
    session.subscribeText('t1');
    const socket = online();
    const given: string[] = [];
    session.sendChat('a', () => given.push('a'));
    socket.lose(1006);
    await vi.advanceTimersByTimeAsync(1_000);
    const next = online();
    session.sendChat('b', () => given.push('b'));
    return { given, next };
  }

  it('the account opened elsewhere gives back at once what was not echoed, marked as maybe sent, since no socket follows', async () => {
    session.subscribeText('t1');
    const socket = online();
    const given: [string, boolean][] = [];
    session.sendChat('a', (doubtful) => given.push(['a', doubtful]));
    socket.lose(1006);
    await vi.advanceTimersByTimeAsync(1_000);
    const next = online();
    session.sendChat('b', (doubtful) => given.push(['b', doubtful]));
    expect(given).toEqual([]);
    next.lose(4001);
    expect(given).toEqual([['a', true], ['b', true]]);
  });

  // A server that keeps ids (the message "seen" came with one): "a" went out after it, the
  // socket was lost before its echo, and the fresh history reaches back to "seen" without "a".
  it.each<[string, (clientId: string) => unknown[]]>([
    ['its echo: the message stored', (clientId) => [echo('t1', 'a', { client_id: clientId })]],
    ['word that its message was deleted', (clientId) => [{ type: 'chat.changed', scope: 'room:t1', messageId: 'm-a', action: 'delete', clientId }]],
  ])('where the server keeps ids, a lost text the history does not hold goes out again under its id, and the answer settles it: %s', async (_name, answer) => {
    const { given, clientId, next } = await lostAfterSeen(true);
    next.frame(history(own('seen', 'x', { user_id: 'bob', client_id: 'bobs' })));
    await Promise.resolve();
    expect(next.sent).toEqual([{ type: 'chat.send', body: 'a', roomId: 't1', clientId }]);
    for (const frame of answer(String(clientId))) next.frame(frame);
    await Promise.resolve();
    // Settled: a later loss and history neither give it back nor send it again.
    next.lose(1006);
    await vi.advanceTimersByTimeAsync(2_000);
    const last = online();
    last.sent = [];
    last.frame(history(own('seen', 'x', { user_id: 'bob', client_id: 'bobs' })));
    await Promise.resolve();
    expect(given).toEqual([]);
    expect(last.sent.filter((frame) => frame.type === 'chat.send')).toEqual([]);
  });

  it('a room that went gives back at once, in the order sent, what was sent into it and not echoed; other rooms wait', async () => {
    const { given } = await lostAndWaiting();
    session.subscribeText('t2');
    session.sendChat('c', () => given.push('c'));
    session.roomRemoved('t1');
    expect(given).toEqual(['a', 'b']);
    session.roomRemoved('t1');
    expect(given).toEqual(['a', 'b']);
  });

  it('a message that did not go out is not pending; close forgets the pending without giving them back', () => {
    const lost = vi.fn();
    expect(session.sendChat('a', lost)).toBe(false);
    const socket = online();
    session.sendChat('b', lost);
    session.close();
    socket.lose(1006);
    expect(lost).not.toHaveBeenCalled();
  });

  it('joinRoom of another room drops the peers first; the same room only re-sends', () => {
    const media = fakeMedia();
    session.attachPeers(media);
    session.joinRoom('v1');
    expect(media.dropPeers).toHaveBeenCalledTimes(1);
    session.joinRoom('v1');
    expect(media.dropPeers).toHaveBeenCalledTimes(1);
    expect(session.displayRoomId()).toBe('v1');
    session.subscribeText('t1');
    expect(session.displayRoomId()).toBe('t1');
  });

  it.each<[string, () => void, (keyof RoomPeers)[]]>([
    ['leaveRoom', () => session.leaveRoom(), ['stopMicrophone', 'dropPeers']],
    ['a lost socket', () => { online().lose(1006); }, ['dropPeers']],
    ['close', () => session.close(), ['close']],
  ])('%s tells the room peers', (_name, act, told) => {
    const media = fakeMedia();
    session.attachPeers(media);
    act();
    const calls = Object.entries(media).flatMap(([name, call]) => call.mock.invocationCallOrder.map((order) => [order, name] as const));
    expect(calls.sort(([a], [b]) => a - b).map(([, name]) => name)).toEqual(told);
  });

  it('without room peers, peer frames, leaving, a lost socket and closing change nothing of them', async () => {
    const socket = online();
    socket.frame({ type: 'room.peer_joined', peer: bob });
    socket.frame({ type: 'rtc.signal', from: 'u2', data: {} });
    socket.frame({ type: 'room.peer_left', peerId: 'u2' });
    await Promise.resolve();
    session.leaveRoom();
    socket.lose(4001);
    session.close();
    expect(events.filter((event) => event.type === 'error')).toEqual([{ type: 'error', message: 'Аккаунт открыт на другом устройстве. Войдите снова.' }]);
  });
});

describe('the status, told by the session alone', () => {
  const statuses = () => events.flatMap((event) => (event.type === 'status' ? [event.status] : []));
  it.each<[string, (socket: FakeSocket) => void, string[]]>([
    ['a share begun and ended online', () => { session.setSharing(true); session.setSharing(false); }, ['sharing', 'online']],
    ['a member joining while sharing', (socket) => {
      session.setSharing(true);
      socket.frame({ type: 'room.peer_joined', peer: { id: 'u2', username: 'bob' } });
    }, ['sharing', 'sharing']],
    ['the link lost while sharing, then the share ended', (socket) => {
      session.setSharing(true);
      socket.lose(1006);
      session.setSharing(false);
    }, ['sharing', 'offline', 'offline']],
    ['replaced while sharing, then the share ended', (socket) => {
      session.setSharing(true);
      socket.lose(4001);
      session.setSharing(false);
    }, ['sharing', 'replaced', 'replaced']],
    ['a share begun while the link is down shows once it is up', (socket) => {
      socket.lose(1006);
      session.setSharing(true);
      vi.advanceTimersByTime(1_000);
      latest().open();
      latest().frame({ type: 'auth.ok' });
    }, ['offline', 'offline', 'connecting', 'sharing']],
    ['a share ended by the close tells nothing', () => {
      session.setSharing(true);
      session.close();
      session.setSharing(false);
    }, ['sharing']],
  ])('%s', (_name, act, expected) => {
    const socket = online();
    events = [];
    act(socket);
    expect(statuses()).toEqual(expected);
  });
});

describe('latency sampling', () => {
  it('the report carries the server\'s latency and the room peers\' round trips', async () => {
    const media = fakeMedia();
    session.attachPeers(media);
    const socket = online();
    await vi.advanceTimersByTimeAsync(10_000);
    const ping = socket.sent.filter((frame) => frame.type === 'ping').at(-1)!.sent;
    await vi.advanceTimersByTimeAsync(30);
    events = [];
    socket.frame({ type: 'pong', sent: ping });
    for (let turn = 0; turn < 5; turn++) await Promise.resolve();
    expect(events).toEqual([{ type: 'latency', server: 30, peers: { u2: 42 } }]);
  });

  it('without room peers the report names none', async () => {
    events = [];
    await session.sampleLatency();
    expect(events).toEqual([{ type: 'latency', server: null, peers: {} }]);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ActiveCall, Bootstrap } from '../../core/protocol';
import { ACTIVITY_TEXT_LIMIT } from '../../core/activity';
import { registerSubsystem, runEventHandlers, runFrameHandlers } from '../../core/registry';
import type { OwnedFrame } from '../../core/session';
import { DUPLICATE_SESSION_TEXT } from '../../core/sessionEvents';
import type { LocalCallState } from '../voiceSlice';
import { appStore, patchSlice, resetStore } from '../../core/store';
import { plugMockEntries, type MockEntries } from '../../testing/store';
import { calls, callsCode } from '..';
import { ann, bob, cat, fakeServer, callSession, fakeTrack, record, type FakeServer } from '../../testing/calls';
import {
  CALL_GONE_TEXT, DECLINED_TEXT, END_QUEUED_TEXT, NO_ANSWER_TEXT, NO_CALL_ROOM_TEXT, OLD_CLIENT_TEXT,
  acceptIncomingCall, addCallParticipants, declineIncomingCall, hangUp, reconcileActiveCall, startDirectCall,
} from './lifecycle';
import { loadSessionList, pendingEndsKeyOf, saveSessionList } from './pendingEnds';
import { eventually } from '../../testing/eventually';
import { installHost, type StandInHost } from '../../testing/hostBridge';

const state = () => appStore.getState();
const toast = () => state().notice.toast;
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// Sessions this page ended are remembered for the module's life: each test takes fresh ids.
let counter = 0;
const fresh = (name: string) => `${name}-${++counter}`;

let entries: MockEntries;
let undo: (() => void)[];
let server: FakeServer;
let session: ReturnType<typeof callSession>;

beforeEach(async () => {
  // The events run the lifecycle's code at once once it is in.
  await callsCode.load();
  resetStore();
  localStorage.clear();
  vi.stubGlobal('indexedDB', undefined);
  const plugged = plugMockEntries();
  entries = plugged.entries;
  undo = [plugged.unplug, registerSubsystem(calls)];
  saveSessionList(pendingEndsKeyOf(ann.id), []);
  server = fakeServer();
  session = callSession();
  patchSlice('link', { session });
  patchSlice('account', { sessionToken: 'token', bootstrap: record(ann, [bob, cat]), contacts: record(ann, [bob, cat]).contacts });
});

afterEach(() => {
  for (const step of undo.reverse()) step();
  vi.unstubAllGlobals();
});

const call = (sessionId: string, callState = 'active', peer = bob): LocalCallState => ({
  callId: `call-${peer.id}`, sessionId, peer, state: callState,
});
const setCall = (value: LocalCallState | null) => patchSlice('voice', { currentCall: value });
const endRequests = () => server.requests.filter((request) => request.route.endsWith('/end'));

describe('reconcileActiveCall', () => {
  type Outcome = 'kept' | 'ended' | 'none' | 'adopted';
  const rows: [string, { local?: string; expected?: string; active?: Partial<ActiveCall> | null; queued?: boolean; noInfo?: boolean }, Outcome][] = [
    ['a record without the field leaves the call alone', { local: 'L', expected: 'L' }, 'kept'],
    ['a call other than the expected one is left alone', { local: 'L', expected: 'X', active: null }, 'kept'],
    ['with no expected id any call is left alone', { local: 'L', active: null }, 'kept'],
    ['null ends the expected call silently', { local: 'L', expected: 'L', active: null }, 'ended'],
    ['the same session is left alone', { local: 'L', expected: 'L', active: { sessionId: 'L' } }, 'kept'],
    ['a ringing call is never adopted', { active: { state: 'ringing' } }, 'none'],
    ['a call whose end is queued is not adopted', { active: {}, queued: true }, 'none'],
    ['a call with no record of it is not adopted', { active: {}, noInfo: true }, 'none'],
    ['an active call is adopted', { active: {} }, 'adopted'],
    ['another session replaces the expected call', { local: 'L', expected: 'L', active: {} }, 'adopted'],
  ];

  it.each(rows)('%s', async (_case, { local, expected, active, queued, noInfo }, outcome) => {
    const ids = { L: fresh('local'), X: fresh('other'), A: fresh('active') };
    const localCall = local ? call(ids.L) : null;
    setCall(localCall);
    const activeCall = active === undefined ? undefined : active && {
      callId: 'call-bob', state: 'active', ...active, sessionId: active.sessionId ? ids.L : ids.A,
    };
    let data = record(ann, [bob], activeCall);
    if (noInfo) data = { ...data, calls: [] };
    if (queued) saveSessionList(pendingEndsKeyOf(ann.id), [{ callId: 'call-bob', sessionId: ids.A }]);
    await reconcileActiveCall(data, session, expected ? ids[expected as 'L' | 'X'] : null);
    const now = state().voice.currentCall;
    if (outcome === 'kept') expect(now).toBe(localCall);
    if (outcome === 'ended' || outcome === 'none') expect(now).toBeNull();
    if (outcome === 'adopted') {
      expect(now).toEqual({ callId: 'call-bob', sessionId: ids.A, peer: bob, members: [ann, bob], state: 'active' });
      expect(state().room.voiceRoomId).toBe('room-bob');
      expect(state().account.workspace).toBe('call:call-bob');
      expect(localStorage.getItem('quorvane.workspace')).toBeNull();
      expect(state().ui).toMatchObject({ directContact: bob, homeView: true });
      expect(session.log).toEqual(['join room-bob']);
      expect(state().voice.micOn).toBe(false);
    } else {
      expect(session.log.filter((step) => step.startsWith('join'))).toEqual([]);
    }
    expect(toast()).toBe('');
    expect(endRequests()).toEqual([]);
  });

  it('picks the first participant other than the own user as the peer of a larger call', async () => {
    const sessionId = fresh('group');
    const data: Bootstrap = {
      ...record(ann, [bob], { callId: 'g', sessionId, state: 'active' }),
      calls: [{ id: 'g', kind: 'group', owner_id: cat.id, participants: [ann, cat, bob] }],
    };
    await reconcileActiveCall(data, session, null);
    expect(state().voice.currentCall?.peer).toEqual(cat);
  });

  it('ignores a record fetched by an older session', async () => {
    const sessionId = fresh('stale');
    await reconcileActiveCall(record(ann, [bob], { callId: 'call-bob', sessionId, state: 'active' }), callSession(), null);
    expect(state().voice.currentCall).toBeNull();
  });

  it('never adopts again a call this page ended, even while the server still reports it', async () => {
    const sessionId = fresh('ended');
    setCall(call(sessionId));
    server.routes['POST /api/calls/call-bob/end'] = { status: 200 };
    await hangUp();
    await reconcileActiveCall(record(ann, [bob], { callId: 'call-bob', sessionId, state: 'active' }), session, null);
    expect(state().voice.currentCall).toBeNull();
  });
});

describe('hangUp', () => {
  it('ends the call here, queues its end before the request and delivers it', async () => {
    const sessionId = fresh('s');
    setCall(call(sessionId));
    patchSlice('room', { voiceRoomId: 'room-bob' });
    patchSlice('voice', { micOn: true });
    session.roomId = 'room-bob';
    let queuedAtRequest: unknown;
    server.routes['POST /api/calls/call-bob/end'] = () => {
      queuedAtRequest = loadSessionList(pendingEndsKeyOf(ann.id));
      return { status: 200 };
    };
    await hangUp();
    expect(queuedAtRequest).toEqual([{ callId: 'call-bob', sessionId }]);
    expect(endRequests()).toEqual([{ route: 'POST /api/calls/call-bob/end', body: { sessionId } }]);
    expect(loadSessionList(pendingEndsKey())).toEqual([]);
    expect(state().voice).toMatchObject({ currentCall: null, micOn: false });
    expect(state().room.voiceRoomId).toBe('');
    expect(session.log).toContain('leave');
    expect(toast()).toBe('');
  });

  it('an end that cannot be delivered stays queued and says so', async () => {
    const sessionId = fresh('s');
    setCall(call(sessionId));
    server.routes['POST /api/calls/call-bob/end'] = new TypeError('Failed to fetch');
    await hangUp();
    expect(state().voice.currentCall).toBeNull();
    expect(toast()).toBe(END_QUEUED_TEXT);
    expect(loadSessionList(pendingEndsKey())).toEqual([{ callId: 'call-bob', sessionId }]);
  });

  it('without a session does nothing, the call included', async () => {
    const current = call(fresh('s'));
    setCall(current);
    patchSlice('link', { session: null });
    await hangUp();
    expect(state().voice.currentCall).toBe(current);
    expect(server.requests).toEqual([]);
  });
});

function pendingEndsKey(): string {
  return pendingEndsKeyOf(ann.id);
}

const event = (value: OwnedFrame) => runFrameHandlers(value, session);

describe('the server\'s call frames', () => {
  it.each<[string, { callId: string; sessionId: 'same' | 'other'; state: string }, 'kept' | 'ended', string]>([
    ['"ended" for this call', { callId: 'call-bob', sessionId: 'same', state: 'ended' }, 'ended', ''],
    ['"declined" for this call', { callId: 'call-bob', sessionId: 'same', state: 'declined' }, 'ended', DECLINED_TEXT],
    ['"missed" for this call', { callId: 'call-bob', sessionId: 'same', state: 'missed' }, 'ended', NO_ANSWER_TEXT],
    ['another session of this call', { callId: 'call-bob', sessionId: 'other', state: 'ended' }, 'kept', ''],
    ['another call', { callId: 'call-cat', sessionId: 'same', state: 'ended' }, 'kept', ''],
  ])('call.state: %s', (_case, frame, outcome, text) => {
    const sessionId = fresh('s');
    const current = call(sessionId, 'ringing');
    setCall(current);
    event({ type: 'call.state', callId: frame.callId, sessionId: frame.sessionId === 'same' ? sessionId : 'x', state: frame.state });
    expect(state().voice.currentCall).toBe(outcome === 'kept' ? current : null);
    expect(toast()).toBe(text);
  });

  it.each(['active', 'ended'])('call.state "%s" for the shown offer closes it', (callState) => {
    patchSlice('calls', { incomingCall: { callId: 'call-cat', sessionId: 'o', from: cat } });
    event({ type: 'call.state', callId: 'call-cat', sessionId: 'other', state: callState });
    expect(state().calls.incomingCall).not.toBeNull();
    event({ type: 'call.state', callId: 'call-cat', sessionId: 'o', state: callState });
    expect(state().calls.incomingCall).toBeNull();
  });

  it('"active" enters the call room once and switches the microphone on', async () => {
    const sessionId = fresh('s');
    setCall(call(sessionId, 'ringing'));
    server.routes['GET /api/bootstrap'] = { body: record(ann, [bob]) };
    event({ type: 'call.state', callId: 'call-bob', sessionId, state: 'active' });
    await eventually(() => expect(state().voice.micOn).toBe(true));
    expect(state().voice.currentCall).toMatchObject({ sessionId, state: 'active', members: [ann, bob] });
    expect(state().room.voiceRoomId).toBe('room-bob');
    expect(state().account.workspace).toBe('call:call-bob');
    expect(session.log).toEqual(['stop mic', 'leave', 'join room-bob', 'mic on']);
    event({ type: 'call.state', callId: 'call-bob', sessionId, state: 'active' });
    await settle();
    expect(server.requests.filter((request) => request.route === 'GET /api/bootstrap')).toHaveLength(1);
  });

  it('an activation whose call has no room shows the error and hangs up', async () => {
    const sessionId = fresh('s');
    setCall(call(sessionId, 'ringing'));
    server.routes['GET /api/bootstrap'] = { body: { ...record(ann, [bob]), rooms: [] } };
    server.routes['POST /api/calls/call-bob/end'] = { status: 200 };
    event({ type: 'call.state', callId: 'call-bob', sessionId, state: 'active' });
    await eventually(() => expect(endRequests()).toHaveLength(1));
    expect(state().voice.currentCall).toBeNull();
    expect(toast()).toBe(`${NO_CALL_ROOM_TEXT}`);
  });

  it('an activation whose call changed during the request shows nothing and keeps the new call', async () => {
    const sessionId = fresh('s');
    setCall(call(sessionId, 'ringing'));
    const replacement = call(fresh('new'), 'ringing', cat);
    server.routes['GET /api/bootstrap'] = () => {
      setCall(replacement);
      return { body: record(ann, [bob]) };
    };
    event({ type: 'call.state', callId: 'call-bob', sessionId, state: 'active' });
    await settle();
    await settle();
    expect(state().voice.currentCall).toBe(replacement);
    expect(toast()).toBe('');
    expect(endRequests()).toEqual([]);
  });

  it('a move whose call changed during the request shows that the call is over', async () => {
    setCall(call(fresh('s')));
    server.routes['GET /api/bootstrap'] = () => {
      setCall(null);
      return { body: record(ann, [bob]) };
    };
    event({ type: 'call.moved', callId: 'g', previousCallId: 'call-bob', sessionId: 'moved', participants: [ann, bob, cat] });
    await eventually(() => expect(toast()).toBe(`${CALL_GONE_TEXT}`));
    expect(session.log).toEqual([]);
  });

  it.each<[string, string, boolean]>([
    ['the previous call id, any session id', 'call-bob', true],
    ['another previous call id', 'call-cat', false],
  ])('call.moved with %s', async (_case, previousCallId, moves) => {
    const sessionId = fresh('s');
    const current = call(sessionId);
    setCall(current);
    session.mic = fakeTrack;
    session.roomId = 'room-bob';
    const group: Bootstrap = {
      ...record(ann, [bob]),
      rooms: [{ id: 'room-g', name: 'Голосовой', kind: 'voice', call_id: 'g' }],
      calls: [{ id: 'g', kind: 'group', owner_id: ann.id, participants: [ann, bob, cat] }],
    };
    server.routes['GET /api/bootstrap'] = { body: group };
    event({ type: 'call.moved', callId: 'g', previousCallId, sessionId: 'moved', participants: [ann, bob, cat] });
    if (!moves) {
      expect(state().voice.currentCall).toBe(current);
      return;
    }
    await eventually(() => expect(session.log).toContain('mic on'));
    expect(state().voice.currentCall).toEqual({ callId: 'g', sessionId: 'moved', peer: bob, members: [ann, bob, cat], state: 'active' });
    expect(session.log).toEqual(['stop mic', 'leave', 'join room-g', 'mic on']);
  });

  it.each<[string, string, boolean]>([
    ['in any presence but "do not disturb" shows and rings the offer', 'online', true],
    ['in "do not disturb" only adds the activity entry', 'dnd', false],
  ])('call.ringing %s', async (_case, presence, shown) => {
    patchSlice('account', { presence });
    server.routes['GET /api/bootstrap'] = { body: record(ann, [bob]) };
    event({ type: 'call.ringing', callId: 'call-bob', sessionId: 'o', from: bob });
    expect(state().activity.entries[0]).toMatchObject({ text: 'Вызов от bob', from: bob });
    expect(state().calls.incomingCall).toEqual(shown ? { callId: 'call-bob', sessionId: 'o', from: bob } : null);
    await settle();
    await settle();
    expect(server.requests.some((request) => request.route === 'GET /api/bootstrap')).toBe(shown);
  });

  it('offers from a caller with a 200,000-character name keep short entries, and the offer its caller whole', () => {
    patchSlice('account', { presence: 'dnd' });
    const caller = { ...bob, username: 'b'.repeat(200_000) };
    for (let n = 0; n < 10; n += 1) event({ type: 'call.ringing', callId: `call-${n}`, sessionId: `o${n}`, from: caller });
    const entries = state().activity.entries;
    expect(entries).toHaveLength(10);
    for (const entry of entries) {
      expect(entry.text).toBe(`Вызов от ${caller.username}`.slice(0, ACTIVITY_TEXT_LIMIT));
      expect(entry.from).toEqual({ ...bob, username: caller.username.slice(0, ACTIVITY_TEXT_LIMIT) });
    }
    patchSlice('account', { presence: 'online' });
    event({ type: 'call.ringing', callId: 'call-x', sessionId: 'ox', from: caller });
    expect(state().calls.incomingCall?.from).toBe(caller);
  });
});

describe('placing and answering', () => {
  it('startDirectCall opens the conversation and rings the user', async () => {
    server.routes['POST /api/direct/bob'] = { body: { id: 'call-bob' } };
    server.routes['POST /api/calls/call-bob/start'] = { body: { sessionId: 'new' } };
    const started = startDirectCall(bob);
    expect(state().signIn.operationBusy).toBe(true);
    await started;
    expect(entries.calls.openDirect).toHaveBeenCalledWith(bob);
    expect(state().voice.currentCall).toEqual({ callId: 'call-bob', sessionId: 'new', peer: bob, state: 'ringing' });
    expect(server.requests.map((request) => [request.route, request.body])).toEqual([
      ['POST /api/direct/bob', {}], ['POST /api/calls/call-bob/start', {}],
    ]);
    expect(state().signIn.operationBusy).toBe(false);
  });

  it.each<[string, () => void]>([
    ['a call is current', () => setCall(call(fresh('s')))],
    ['another operation runs', () => patchSlice('signIn', { operationBusy: true })],
  ])('startDirectCall does nothing while %s', async (_case, arrange) => {
    arrange();
    await startDirectCall(bob);
    expect(server.requests).toEqual([]);
    expect(entries.calls.openDirect).not.toHaveBeenCalled();
  });

  it('a failed start shows the error and sets no call', async () => {
    server.routes['POST /api/direct/bob'] = { status: 403, body: { error: 'Диалог доступен только друзьям' } };
    await startDirectCall(bob);
    expect(toast()).toBe('Диалог доступен только друзьям');
    expect(state().voice.currentCall).toBeNull();
    expect(state().signIn.operationBusy).toBe(false);
  });

  it('accepting answers the offer: the conversation opens, the call rings until active', async () => {
    patchSlice('calls', { incomingCall: { callId: 'call-bob', sessionId: 'o', from: bob } });
    server.routes['POST /api/calls/call-bob/accept'] = { body: { ok: true } };
    await acceptIncomingCall();
    expect(server.requests).toEqual([{ route: 'POST /api/calls/call-bob/accept', body: { sessionId: 'o' } }]);
    expect(entries.calls.openDirect).toHaveBeenCalledWith(bob);
    expect(state().voice.currentCall).toEqual({ callId: 'call-bob', sessionId: 'o', peer: bob, state: 'ringing' });
    expect(state().calls.incomingCall).toBeNull();
  });

  it('an offer without a session id is only dismissed, with the update text', async () => {
    patchSlice('calls', { incomingCall: { callId: 'call-bob', from: bob } });
    await acceptIncomingCall();
    expect(toast()).toBe(OLD_CLIENT_TEXT);
    expect(state().calls.incomingCall).toBeNull();
    expect(server.requests).toEqual([]);
  });

  it('accepting while another operation runs does nothing', async () => {
    const offer = { callId: 'call-bob', sessionId: 'o', from: bob };
    patchSlice('calls', { incomingCall: offer });
    patchSlice('signIn', { operationBusy: true });
    await acceptIncomingCall();
    expect(state().calls.incomingCall).toBe(offer);
    expect(server.requests).toEqual([]);
  });

  it('a failed acceptance keeps the offer and drops the ringing call', async () => {
    const offer = { callId: 'call-bob', sessionId: 'o', from: bob };
    patchSlice('calls', { incomingCall: offer });
    server.routes['POST /api/calls/call-bob/accept'] = { status: 409, body: { error: 'Вызов уже завершён или заменён' } };
    await acceptIncomingCall();
    expect(toast()).toBe('Вызов уже завершён или заменён');
    expect(state().calls.incomingCall).toBe(offer);
    expect(state().voice.currentCall).toBeNull();
    expect(state().signIn.operationBusy).toBe(false);
  });

  it('accepting during a call first ends that call as a hang-up does', async () => {
    const first = fresh('first');
    setCall(call(first, 'active', cat));
    patchSlice('calls', { incomingCall: { callId: 'call-bob', sessionId: 'o', from: bob } });
    server.routes['POST /api/calls/call-cat/end'] = { status: 200 };
    server.routes['POST /api/calls/call-bob/accept'] = { body: { ok: true } };
    await acceptIncomingCall();
    expect(server.requests.map((request) => request.route)).toEqual(['POST /api/calls/call-cat/end', 'POST /api/calls/call-bob/accept']);
    expect(server.requests[0]?.body).toEqual({ sessionId: first });
    expect(state().voice.currentCall).toMatchObject({ callId: 'call-bob', sessionId: 'o' });
  });

  describe('an offer that goes while the acceptance waits is not answered', () => {
    const offer = { callId: 'call-bob', sessionId: 'o', from: bob };
    const other = { callId: 'call-cat', sessionId: 'o2', from: cat };
    let host: StandInHost;
    afterEach(() => host.remove());

    // Each row's wait takes the shown offer away, or puts another in its place.
    it.each<[string, 'prepare' | 'hang-up', typeof offer | null]>([
      ['the host prepares the microphone: the offer is withdrawn', 'prepare', null],
      ['the host prepares the microphone: another offer replaces it', 'prepare', other],
      ['the call being replaced is hung up: the offer is withdrawn', 'hang-up', null],
      ['the call being replaced is hung up: another offer replaces it', 'hang-up', other],
    ])('while %s', async (_case, wait, after) => {
      host = installHost();
      const replace = () => patchSlice('calls', { incomingCall: after });
      if (wait === 'prepare') {
        patchSlice('host', { platform: 'android' });
        host.answers.android_prepare = () => { replace(); return null; };
      } else {
        setCall(call(fresh('first'), 'active', cat));
        server.routes['POST /api/calls/call-cat/end'] = () => { replace(); return { status: 200 }; };
      }
      server.routes['POST /api/calls/call-bob/accept'] = { body: { ok: true } };
      patchSlice('calls', { incomingCall: offer });
      await acceptIncomingCall();
      expect(server.requests.map((request) => request.route)).toEqual(wait === 'prepare' ? [] : ['POST /api/calls/call-cat/end']);
      expect(entries.calls.openDirect).not.toHaveBeenCalled();
      expect(state().voice.currentCall).toBeNull();
      expect(state().calls.incomingCall).toBe(after);
      expect(toast()).toBe('');
      expect(state().signIn.operationBusy).toBe(false);
    });
  });

  it.each<[string, string | undefined, boolean]>([
    ['with a session id sends the decline', 'o', true],
    ['without one only dismisses the offer', undefined, false],
  ])('declining %s', async (_case, sessionId, sent) => {
    patchSlice('calls', { incomingCall: sessionId ? { callId: 'call-bob', sessionId, from: bob } : { callId: 'call-bob', from: bob } });
    server.routes['POST /api/calls/call-bob/decline'] = { body: { ok: true } };
    await declineIncomingCall();
    expect(state().calls.incomingCall).toBeNull();
    expect(server.requests).toEqual(sent ? [{ route: 'POST /api/calls/call-bob/decline', body: { sessionId } }] : []);
    expect(toast()).toBe('');
  });

  it('a decline the server never got shows the server out of reach; the offer is gone already', async () => {
    patchSlice('calls', { incomingCall: { callId: 'call-bob', sessionId: 'o', from: bob } });
    server.routes['POST /api/calls/call-bob/decline'] = new TypeError('Failed to fetch');
    await declineIncomingCall();
    expect(toast()).toBe('Сервер недоступен. Проверьте подключение и попробуйте снова.');
    expect(state().calls.incomingCall).toBeNull();
  });

  it.each<[string, number, boolean]>([
    ['a success closes the dialog and clears the ticks', 200, true],
    ['a failure keeps the dialog and its ticks', 403, false],
  ])('adding participants: %s', async (_case, status, closes) => {
    const sessionId = fresh('s');
    setCall(call(sessionId));
    patchSlice('calls', { addDialogOpen: true, addParticipantIds: ['dan', 'cat'] });
    server.routes['POST /api/calls/call-bob/add'] = { status, body: status === 200 ? {} : { error: 'Нельзя' } };
    await addCallParticipants();
    expect(server.requests).toEqual([{ route: 'POST /api/calls/call-bob/add', body: { sessionId, participantIds: ['dan', 'cat'] } }]);
    expect(state().calls).toMatchObject(closes
      ? { addDialogOpen: false, addParticipantIds: [] }
      : { addDialogOpen: true, addParticipantIds: ['dan', 'cat'] });
    expect(toast()).toBe(closes ? '' : 'Нельзя');
    expect(state().signIn.operationBusy).toBe(false);
  });
});

describe('a page whose session another page took over', () => {
  it.each<[string, 'ringing' | 'active']>([['a ringing call', 'ringing'], ['an active call', 'active']])(
    'forgets %s, its invitation dialog, the room switch asked and the shown offer without an end, and places no call', async (_case, callState) => {
      setCall(call(fresh('s'), callState));
      patchSlice('room', { voiceRoomId: 'room-bob' });
      patchSlice('voice', { switchTarget: { id: 'v2', name: 'Второй', kind: 'voice', community_id: 'k' } });
      patchSlice('calls', { incomingCall: { callId: 'call-cat', sessionId: fresh('o'), from: cat }, addDialogOpen: true, addParticipantIds: ['dan'] });
      session.duplicateSession = true;
      runEventHandlers({ type: 'replaced', neverOnline: false });
      await eventually(() => expect(state().voice.currentCall).toBeNull());
      expect(state().calls).toMatchObject({ incomingCall: null, addDialogOpen: false, addParticipantIds: [] });
      expect(state().voice.switchTarget).toBeNull();
      expect(state().room.voiceRoomId).toBe('');
      expect(loadSessionList(pendingEndsKey())).toEqual([]);
      await startDirectCall(bob);
      expect(state().voice.currentCall).toBeNull();
      expect(server.requests).toEqual([]);
      expect(toast()).toBe(DUPLICATE_SESSION_TEXT);
    },
  );
});

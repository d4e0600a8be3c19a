// The life of a call on this page: placing, answering, declining, activation in the call's
// voice room, the move into a group call, hanging up and adopting a call the server reports.
import { notify } from '../../core/activity';
import { apiRequest, defaultServerEndpoint, errorText, pathId } from '../../core/api';
import { invokeHost } from '../../core/host';
import { leaveVoice, selectChannel } from '../../core/navigation';
import type { Bootstrap, ServerFrameOf, User } from '../../core/protocol';
import { entries } from '../../core/registry';
import type { RealtimeSession } from '../../core/session';
import { DUPLICATE_SESSION_TEXT } from '../../core/sessionEvents';
import type { LocalCallState } from '../voiceSlice';
import { appStore, patchSlice } from '../../core/store';
import { loadBootstrap } from '../../core/workspace';
import { mediaOf } from '../media';
import { saveBootstrap } from '../../core/localStore';
import { handleMicToggle, onAndroid } from './microphone';
import { flushPendingEnds, loadSessionList, pendingEndsKey, saveSessionList } from './pendingEnds';

export const DECLINED_TEXT = 'Пользователь отклонил вызов';
export const NO_ANSWER_TEXT = 'Нет ответа';
export const END_QUEUED_TEXT = 'Звонок завершён на устройстве. Сервер получит завершение после восстановления связи.';
export const OLD_CLIENT_TEXT = 'Обновите клиент собеседника для личного звонка';
export const CALL_GONE_TEXT = 'Вызов завершён';
export const NO_CALL_ROOM_TEXT = 'Звонок недоступен';

const state = () => appStore.getState();

// Sessions this page ended are never adopted again: the server may report one active until
// its end arrives.
const endedHere = new Set<string>();

function post<T = Record<string, unknown>>(path: string, body: unknown): Promise<T> {
  return apiRequest<T>(defaultServerEndpoint, path, state().account.sessionToken, body);
}

const setBusy = (operationBusy: boolean) => patchSlice('signIn', { operationBusy });

export function setCurrentCall(call: LocalCallState | null): void {
  patchSlice('voice', { currentCall: call });
}

/** Forgets the call and leaves its voice connection; a decline or a missed call is shown. */
export function endCallLocally(reason = 'ended'): void {
  const call = state().voice.currentCall;
  if (call) endedHere.add(call.sessionId);
  setCurrentCall(null);
  // The invitation into the call goes with it.
  patchSlice('calls', { addDialogOpen: false, addParticipantIds: [] });
  mediaOf(state().link.session)?.stopMicrophone();
  patchSlice('voice', { micOn: false });
  leaveVoice('');
  if (reason === 'declined') notify(DECLINED_TEXT);
  else if (reason === 'missed') notify(NO_ANSWER_TEXT);
}

/** Ends the call here at once; its end is queued before any request and then delivered. */
export async function hangUp(): Promise<void> {
  const call = state().voice.currentCall;
  const session = state().link.session;
  if (!call || !session) return;
  const key = pendingEndsKey(session);
  const queued = loadSessionList(key);
  endCallLocally();
  saveSessionList(key, [...queued, { callId: call.callId, sessionId: call.sessionId }]);
  try {
    await flushPendingEnds(session);
  } catch {
    notify(END_QUEUED_TEXT);
  }
}

const holds = (call: LocalCallState | null, callId: string, sessionId: string) => call?.callId === callId && call.sessionId === sessionId;

/** Loads a fresh record and enters the call's voice room. */
export async function joinCallRoom(callId: string, sessionId: string): Promise<void> {
  const record = await loadBootstrap(defaultServerEndpoint, state().account.sessionToken);
  if (!holds(state().voice.currentCall, callId, sessionId)) throw new Error(CALL_GONE_TEXT);
  mediaOf(state().link.session)?.refreshIceServers(record.iceServers);
  const room = record.rooms.find((known) => known.call_id === callId && known.kind === 'voice');
  if (!room) throw new Error(NO_CALL_ROOM_TEXT);
  patchSlice('account', { bootstrap: record, contacts: record.contacts });
  const call = state().voice.currentCall;
  if (call?.callId === callId) {
    setCurrentCall({ ...call, members: record.calls.find((known) => known.id === callId)?.participants });
  }
  void saveBootstrap(record).catch(() => undefined);
  leaveVoice(`call:${callId}`);
  selectChannel(room);
  patchSlice('ui', { homeView: true, settingsOpen: false });
}

/** Places a direct call: the conversation opens and the user is rung. */
export async function startDirectCall(user: User): Promise<void> {
  if (state().voice.currentCall || state().signIn.operationBusy) return;
  // A call placed here would ring with no session to hear its answer.
  if (state().link.session?.duplicateSession) {
    notify(DUPLICATE_SESSION_TEXT);
    return;
  }
  setBusy(true);
  entries().calls?.openDirect?.(user);
  try {
    if (onAndroid()) await invokeHost('android_prepare');
    const { id } = await post<{ id: string }>(`/api/direct/${pathId(user.id)}`, {});
    const { sessionId } = await post<{ sessionId: string }>(`/api/calls/${pathId(id)}/start`, {});
    setCurrentCall({ callId: id, sessionId, peer: user, state: 'ringing' });
  } catch (failure) {
    notify(errorText(failure));
  } finally {
    setBusy(false);
  }
}

const offerStillShown = (sessionId: string) => state().calls.incomingCall?.sessionId === sessionId;

/** Answers the shown offer; a failure leaves it on screen to answer again or decline. */
export async function acceptIncomingCall(): Promise<void> {
  const offer = state().calls.incomingCall;
  if (!offer || state().signIn.operationBusy) return;
  setBusy(true);
  try {
    const { sessionId } = offer;
    if (sessionId === undefined) {
      notify(OLD_CLIENT_TEXT);
      patchSlice('calls', { incomingCall: null });
      return;
    }
    try {
      if (onAndroid()) await invokeHost('android_prepare');
      if (!offerStillShown(sessionId)) return;
      // The call being replaced ends first, as a hang-up would end it: otherwise its peer
      // stays in a call the server still reports active.
      if (state().voice.currentCall) {
        await hangUp();
        if (!offerStillShown(sessionId)) return;
      }
      entries().calls?.openDirect?.(offer.from);
      setCurrentCall({ callId: offer.callId, sessionId, peer: offer.from, state: 'ringing' });
      await post(`/api/calls/${pathId(offer.callId)}/accept`, { sessionId });
      patchSlice('calls', { incomingCall: null });
    } catch (failure) {
      notify(errorText(failure));
      if (onAndroid()) patchSlice('calls', { androidMicDialog: true });
      if (state().voice.currentCall?.state === 'ringing') setCurrentCall(null);
    }
  } finally {
    setBusy(false);
  }
}

/** Closes the offer at once; the server hears of it when the offer can be answered at all. */
export async function declineIncomingCall(): Promise<void> {
  const offer = state().calls.incomingCall;
  patchSlice('calls', { incomingCall: null });
  if (offer?.sessionId === undefined) return;
  try {
    await post(`/api/calls/${pathId(offer.callId)}/decline`, { sessionId: offer.sessionId });
  } catch (failure) {
    notify(errorText(failure));
  }
}

/** Invites the contacts ticked in the add dialog, in the order of ticking. */
export async function addCallParticipants(): Promise<void> {
  const call = state().voice.currentCall;
  if (!call) return;
  setBusy(true);
  try {
    await post(`/api/calls/${pathId(call.callId)}/add`, { sessionId: call.sessionId, participantIds: state().calls.addParticipantIds });
    patchSlice('calls', { addDialogOpen: false, addParticipantIds: [] });
  } catch (failure) {
    notify(errorText(failure));
  } finally {
    setBusy(false);
  }
}

/** The server moved the call (participants were added): follow it into the new call's room. */
export async function callMovedHandler(event: ServerFrameOf<'call.moved'>): Promise<void> {
  const call = state().voice.currentCall;
  if (!call) return;
  const micWasOn = (mediaOf(state().link.session)?.mic ?? null) !== null;
  setCurrentCall({ ...call, callId: event.callId, sessionId: event.sessionId, members: event.participants, state: 'active' });
  try {
    await joinCallRoom(event.callId, event.sessionId);
    // Entering the new room stopped the microphone.
    if (micWasOn) await handleMicToggle();
  } catch (failure) {
    notify(errorText(failure));
  }
}

export const callStateHandlers = {
  /** The server reports the call active: enter its room once and switch the microphone on. */
  async active(): Promise<void> {
    const call = state().voice.currentCall;
    if (!call || call.state === 'active') return;
    setCurrentCall({ ...call, state: 'active' });
    try {
      await joinCallRoom(call.callId, call.sessionId);
      await handleMicToggle();
    } catch (failure) {
      if (state().voice.currentCall?.sessionId !== call.sessionId) return;
      notify(errorText(failure));
      await hangUp();
    }
  },
  ended(reason: string): void {
    endCallLocally(reason);
  },
};

/** Brings the current call in line with the record's active call. */
export async function reconcileActiveCall(record: Bootstrap, session: RealtimeSession, expectedSessionId: string | null): Promise<void> {
  // An absent field says nothing about calls; null says there is none.
  if (record.activeCall === undefined || state().link.session !== session) return;
  const active = record.activeCall;
  const local = state().voice.currentCall;
  if (local && local.sessionId !== expectedSessionId) return;
  if (active === null) {
    if (local) endCallLocally();
    return;
  }
  if (local?.sessionId === active.sessionId || active.state !== 'active' || endedHere.has(active.sessionId)) return;
  const info = record.calls.find((known) => known.id === active.callId);
  const peer = info?.participants.find((person) => person.id !== session.me.id);
  if (!info || !peer) return;
  if (loadSessionList(pendingEndsKey(session)).some((queued) => queued.sessionId === active.sessionId)) return;
  setCurrentCall({ callId: active.callId, sessionId: active.sessionId, peer, members: info.participants, state: 'active' });
  patchSlice('ui', { directContact: peer, homeView: true });
  const room = record.rooms.find((known) => known.call_id === active.callId);
  if (!room) return;
  patchSlice('room', { voiceRoomId: room.id });
  // The state item only: the stored workspace stays what the user chose.
  patchSlice('account', { workspace: `call:${active.callId}` });
  session.joinRoom(room.id);
}

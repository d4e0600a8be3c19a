// @ts-check
// The life of a call: starting an attempt, ringing, answering, ending and moving a direct call
// into a group call. A call is a direct conversation or a group call; each has at most one
// running attempt, whose session id every party's requests and events carry. A page never
// takes a ringing call over, so a ringing attempt ends with its caller's session, and a rung
// user's new session is rung again.
import { randomUUID } from 'node:crypto';
import { drop, finish, tell } from '../callAttempts.js';
import { refuse } from '../refusal.js';
import { publicUser } from '../users.js';
import { MAX_CALL_CONTACTS } from './groupCalls.js';

/** @import { Domain, DomainContext } from '../domain.js' */
/** @import { ActiveCall, CallInfo } from '../../../web/core/protocol' */
/** @import { Room, ServerFrame } from '../protocol.js' */
/** @import { CallAttempt, Store } from '../store.js' */

/**
 * The direct calls the user took part in, as the workspace record lists them.
 * @param {Store} store
 * @param {string} userId
 * @returns {CallInfo[]}
 */
export function directCallInfos(store, userId) {
  return [...store.directCalls.entries()].flatMap(([id, ownerId]) => {
    const members = store.callParticipants(id);
    if (!members?.includes(userId)) return [];
    const participants = members.flatMap((memberId) => {
      const user = store.users.get(memberId);
      return user ? [publicUser(user)] : [];
    });
    return [{ id, kind: 'direct', owner_id: ownerId, participants }];
  });
}

/**
 * The latest attempt the user is in and has not still to answer, else null.
 * @param {Store} store
 * @param {string} userId
 * @returns {ActiveCall | null}
 */
export function activeCallOf(store, userId) {
  const mine = [...store.callAttempts.values()].filter((attempt) => attempt.parties.includes(userId) && !attempt.rung.has(userId));
  const latest = mine.at(-1);
  return latest ? { callId: latest.callId, sessionId: latest.sessionId, state: latest.state } : null;
}

/** @param {unknown} value */
function sessionIdOf(value) {
  if (typeof value !== 'string' || value === '') refuse(400, 'sessionId: непустой текст');
  return value;
}

/**
 * @param {DomainContext} context
 * @returns {Domain}
 */
export function calls({ store, hub, voiceRooms, ringMs }) {
  /**
   * The call's participants; 404 for an unknown call, 403 for someone outside it.
   * @param {string} callId
   * @param {string} userId
   */
  function participantsOf(callId, userId) {
    const participants = store.callParticipants(callId);
    if (!participants) refuse(404, 'Звонок не найден');
    if (!participants.includes(userId)) refuse(403, 'Вы не участник звонка');
    return participants;
  }

  /**
   * The offer of the attempt, from its caller.
   * @param {CallAttempt} attempt
   * @returns {ServerFrame | null}
   */
  function offer(attempt) {
    const caller = store.users.get(attempt.callerId);
    return caller ? { type: 'call.ringing', callId: attempt.callId, sessionId: attempt.sessionId, from: publicUser(caller) } : null;
  }

  /**
   * Rings the attempt's invited parties; those still silent after the ring time miss it, and an
   * attempt nobody answered ends for everyone.
   * @param {CallAttempt} attempt
   */
  function ring(attempt) {
    const frame = offer(attempt);
    if (!frame) return;
    for (const id of attempt.rung) hub.push(id, frame);
    attempt.timer = setTimeout(() => {
      attempt.timer = null;
      if (store.callAttempts.get(attempt.callId) !== attempt) return;
      if (attempt.state === 'ringing') {
        finish(store, hub, attempt, 'missed');
        return;
      }
      tell(hub, attempt, 'missed', attempt.rung);
      attempt.rung.clear();
    }, ringMs);
    attempt.timer.unref();
  }

  /**
   * The running attempt named by the body; 409 for another or none.
   * @param {string} callId
   * @param {unknown} sessionId
   */
  function runningAttempt(callId, sessionId) {
    const id = sessionIdOf(sessionId);
    const attempt = store.callAttempts.get(callId);
    if (!attempt || attempt.sessionId !== id) refuse(409, 'Вызов уже завершён или заменён');
    return attempt;
  }

  /**
   * The attempt the user is rung by; 403 for a party not rung by it, 409 for another attempt.
   * @param {string} callId
   * @param {string} userId
   * @param {unknown} sessionId
   */
  function ringingFor(callId, userId, sessionId) {
    participantsOf(callId, userId);
    const id = sessionIdOf(sessionId);
    const attempt = store.callAttempts.get(callId);
    if (attempt && !attempt.invited.has(userId)) refuse(403, 'Ответить может только вызываемый');
    if (!attempt || attempt.sessionId !== id || !attempt.rung.has(userId)) refuse(409, 'Вызов уже завершён или заменён');
    return attempt;
  }

  /**
   * A direct conversation gets its call record and voice room at its first call.
   * @param {string} callId
   * @param {string} ownerId
   */
  function ensureDirectRoom(callId, ownerId) {
    if (store.groupCalls.has(callId) || store.directCalls.has(callId)) return;
    store.directCalls.set(callId, ownerId);
    /** @type {Room} */
    const room = { id: randomUUID(), name: 'Звонок', kind: 'voice', community_id: '', call_id: callId };
    store.rooms.set(room.id, room);
  }

  voiceRooms.observe((userId, roomId, connected) => {
    const callId = store.rooms.get(roomId)?.call_id;
    const attempt = callId === undefined ? undefined : store.callAttempts.get(callId);
    if (!attempt) return;
    for (const id of attempt.parties) {
      hub.push(id, { type: 'call.connection', callId: attempt.callId, sessionId: attempt.sessionId, userId, connected });
    }
  });

  return {
    // A new session of a rung user gets the offers that still wait for it.
    sessionStarted(connection) {
      for (const attempt of store.callAttempts.values()) {
        const frame = attempt.rung.has(connection.userId) ? offer(attempt) : null;
        if (frame) hub.reply(connection, frame);
      }
    },
    // No page holds a ringing call whose caller's session went: it ends as if the caller hung up.
    // A server that stops keeps its calls for the sessions that come back.
    sessionEnded(connection, cause) {
      if (cause === 'stopped') return;
      for (const attempt of [...store.callAttempts.values()]) {
        if (attempt.state === 'ringing' && attempt.callerId === connection.userId) finish(store, hub, attempt, 'ended');
      }
    },
    routes: [
      {
        method: 'POST', path: /^\/api\/calls\/([^/]+)\/start$/, handle: ({ me, params: [callId = ''] }) => {
          const participants = participantsOf(callId, me.id);
          const conversation = store.conversations.get(callId);
          if (conversation && !store.areFriends(...conversation.members)) refuse(403, 'Звонить можно только друзьям');
          if (store.callAttempts.has(callId)) refuse(409, 'Звонок уже идёт');
          ensureDirectRoom(callId, me.id);
          const others = participants.filter((id) => id !== me.id);
          /** @type {CallAttempt} */
          const attempt = {
            callId, sessionId: randomUUID(), state: 'ringing', callerId: me.id, parties: [...participants],
            invited: new Set(others), rung: new Set(others), timer: null,
          };
          store.callAttempts.set(callId, attempt);
          ring(attempt);
          return { sessionId: attempt.sessionId };
        },
      },
      {
        method: 'POST', path: /^\/api\/calls\/([^/]+)\/accept$/, handle: ({ body, me, params: [callId = ''] }) => {
          const attempt = ringingFor(callId, me.id, body.sessionId);
          attempt.rung.delete(me.id);
          if (attempt.state === 'ringing') attempt.state = 'active';
          if (attempt.rung.size === 0 && attempt.timer) {
            clearTimeout(attempt.timer);
            attempt.timer = null;
          }
          tell(hub, attempt, 'active', attempt.parties.filter((id) => !attempt.rung.has(id)));
          return { ok: true };
        },
      },
      {
        method: 'POST', path: /^\/api\/calls\/([^/]+)\/decline$/, handle: ({ body, me, params: [callId = ''] }) => {
          const attempt = ringingFor(callId, me.id, body.sessionId);
          attempt.rung.delete(me.id);
          // A ringing call ends for everyone; one already running goes on without the decliner.
          if (attempt.state === 'ringing') {
            finish(store, hub, attempt, 'declined');
          } else {
            attempt.parties = attempt.parties.filter((id) => id !== me.id);
            tell(hub, attempt, 'declined', [me.id]);
          }
          return { ok: true };
        },
      },
      {
        method: 'POST', path: /^\/api\/calls\/([^/]+)\/end$/, handle: ({ body, me, params: [callId = ''] }) => {
          participantsOf(callId, me.id);
          const attempt = runningAttempt(callId, body.sessionId);
          if (!attempt.parties.includes(me.id)) refuse(403, 'Вы не участник звонка');
          // The ender too: another page of the ender's may hold the call.
          finish(store, hub, attempt, 'ended');
          return { ok: true };
        },
      },
      {
        method: 'POST', path: /^\/api\/calls\/([^/]+)\/add$/, handle: ({ body, me, params: [callId = ''] }) => {
          participantsOf(callId, me.id);
          const attempt = runningAttempt(callId, body.sessionId);
          if (attempt.state !== 'active' || !attempt.parties.includes(me.id) || attempt.rung.has(me.id)) {
            refuse(409, 'Добавлять можно только в идущий звонок');
          }
          const ids = body.participantIds;
          if (!Array.isArray(ids) || ids.length === 0 || !ids.every((id) => typeof id === 'string')) {
            refuse(400, 'participantIds: непустой список идентификаторов');
          }
          const added = /** @type {string[]} */ (ids);
          if (new Set(added).size !== added.length) refuse(400, 'Участники повторяются');
          const staying = attempt.parties.filter((id) => !attempt.rung.has(id));
          for (const id of added) {
            if (!store.users.has(id)) refuse(404, 'Пользователь не найден');
            if (staying.includes(id)) refuse(400, 'Пользователь уже в звонке');
            if (!store.areFriends(me.id, id)) refuse(403, 'В звонок можно позвать только друзей');
          }
          const participants = [me.id, ...staying.filter((id) => id !== me.id), ...added];
          if (participants.length - 1 > MAX_CALL_CONTACTS) refuse(400, `Не больше ${MAX_CALL_CONTACTS} участников`);

          /** @type {import('../store.js').GroupCall} */
          const group = { id: randomUUID(), owner_id: me.id, participants };
          store.groupCalls.set(group.id, group);
          /** @type {Room} */
          const room = { id: randomUUID(), name: 'Голосовой', kind: 'voice', community_id: '', call_id: group.id };
          store.rooms.set(room.id, room);
          drop(store, attempt);
          /** @type {CallAttempt} */
          const moved = {
            callId: group.id, sessionId: randomUUID(), state: 'active', callerId: me.id, parties: participants,
            invited: new Set(added), rung: new Set(added), timer: null,
          };
          store.callAttempts.set(group.id, moved);
          const people = participants.flatMap((id) => {
            const user = store.users.get(id);
            return user ? [publicUser(user)] : [];
          });
          for (const id of staying) {
            hub.push(id, { type: 'call.moved', callId: group.id, previousCallId: callId, sessionId: moved.sessionId, participants: people });
          }
          ring(moved);
          return { ok: true };
        },
      },
    ],
  };
}

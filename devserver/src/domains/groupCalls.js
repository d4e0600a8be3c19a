// @ts-check
// Group calls: a call with up to 11 chosen contacts and no community, with one voice room.
// The owner deletes it, which ends its running attempt for everyone; everyone else leaves it,
// and with it the attempt.
import { randomUUID } from 'node:crypto';
import { endAttempt, leaveAttempt } from '../callAttempts.js';
import { refuse } from '../refusal.js';
import { publicUser } from '../users.js';
import { dropRooms, evict } from '../voiceRooms.js';

/** @import { Domain, DomainContext } from '../domain.js' */
/** @import { Room } from '../protocol.js' */
/** @import { GroupCall, Store } from '../store.js' */

export const MAX_CALL_CONTACTS = 11;

/**
 * The call as its participants see it.
 * @param {Store} store
 * @param {GroupCall} call
 */
export function callInfo(store, call) {
  const participants = call.participants.flatMap((id) => {
    const user = store.users.get(id);
    return user ? [publicUser(user)] : [];
  });
  return { id: call.id, kind: 'group', owner_id: call.owner_id, participants };
}

/**
 * @param {DomainContext} context
 * @returns {Domain}
 */
export function groupCalls({ store, hub, voiceRooms }) {
  /**
   * @param {string} id
   * @param {string} userId
   */
  function callOf(id, userId) {
    const call = store.groupCalls.get(id);
    if (!call || !call.participants.includes(userId)) refuse(404, 'Звонок не найден');
    return call;
  }

  /** @param {GroupCall} call */
  const roomIdsOf = (call) => new Set([...store.rooms.values()].filter((room) => room.call_id === call.id).map((room) => room.id));

  return {
    routes: [
      {
        method: 'POST', path: /^\/api\/calls$/, handle: ({ body, me }) => {
          const ids = body.participantIds;
          if (!Array.isArray(ids) || !ids.every((id) => typeof id === 'string')) refuse(400, 'participantIds: список идентификаторов');
          const chosen = /** @type {string[]} */ (ids);
          if (new Set(chosen).size !== chosen.length) refuse(400, 'Участники повторяются');
          if (chosen.length > MAX_CALL_CONTACTS) refuse(400, `Не больше ${MAX_CALL_CONTACTS} участников`);
          for (const id of chosen) {
            if (!store.users.has(id)) refuse(404, 'Пользователь не найден');
            if (id === me.id || !store.areFriends(me.id, id)) refuse(403, 'В звонок можно позвать только друзей');
          }
          /** @type {GroupCall} */
          const call = { id: randomUUID(), owner_id: me.id, participants: [me.id, ...chosen] };
          store.groupCalls.set(call.id, call);
          /** @type {Room} */
          const room = { id: randomUUID(), name: 'Голосовой', kind: 'voice', community_id: '', call_id: call.id };
          store.rooms.set(room.id, room);
          for (const id of call.participants) hub.push(id, { type: 'workspace.changed' });
          return { id: call.id };
        },
      },
      {
        method: 'POST', path: /^\/api\/calls\/([^/]+)\/delete$/, handle: ({ me, params: [id = ''] }) => {
          const call = callOf(id, me.id);
          if (call.owner_id !== me.id) refuse(403, 'Звонок удаляет только его создатель');
          endAttempt(store, hub, call.id);
          store.groupCalls.delete(call.id);
          dropRooms(store, hub, voiceRooms, roomIdsOf(call), call.participants);
          for (const userId of call.participants) hub.push(userId, { type: 'workspace.changed' });
          return { ok: true };
        },
      },
      {
        method: 'POST', path: /^\/api\/calls\/([^/]+)\/leave$/, handle: ({ me, params: [id = ''] }) => {
          const call = callOf(id, me.id);
          if (call.owner_id === me.id) refuse(400, 'Создатель не покидает звонок, а удаляет его');
          leaveAttempt(store, hub, call.id, me.id);
          call.participants = call.participants.filter((userId) => userId !== me.id);
          evict(hub, voiceRooms, me.id, roomIdsOf(call));
          for (const userId of [me.id, ...call.participants]) hub.push(userId, { type: 'workspace.changed' });
          return { ok: true };
        },
      },
    ],
  };
}

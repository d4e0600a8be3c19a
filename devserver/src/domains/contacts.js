// @ts-check
// Finding people, contact requests and the contact list.
import { endAttempt } from '../callAttempts.js';
import { refuse } from '../refusal.js';
import { nameKey } from '../names.js';
import { pairKey } from '../store.js';
import { otherUser, publicUser } from '../users.js';
import { evict } from '../voiceRooms.js';
import { presenceOf } from './presence.js';

/** @import { Domain, DomainContext } from '../domain.js' */
/** @import { Hub } from '../hub.js' */
/** @import { Contact } from '../protocol.js' */
/** @import { Store } from '../store.js' */

/**
 * Both sides of every request and friendship of the user; presence only between friends.
 * @param {Store} store
 * @param {Hub} hub
 * @param {string} userId
 * @returns {Contact[]}
 */
export function contactsOf(store, hub, userId) {
  /** @type {Contact[]} */
  const list = [];
  for (const entry of store.contacts.values()) {
    if (entry.a !== userId && entry.b !== userId) continue;
    const other = store.users.get(entry.a === userId ? entry.b : entry.a);
    if (!other) continue;
    const accepted = entry.status === 'accepted';
    list.push({
      ...publicUser(other), status: entry.status, requested_by: entry.requested_by,
      presence: accepted ? presenceOf(hub, other) : 'offline',
      last_seen: accepted ? other.last_seen : undefined,
    });
  }
  return list;
}

/**
 * @param {DomainContext} context
 * @returns {Domain}
 */
export function contacts({ store, hub, voiceRooms }) {
  /**
   * @param {string} a
   * @param {string} b
   */
  function changed(a, b) {
    hub.push(a, { type: 'contacts.changed' });
    hub.push(b, { type: 'contacts.changed' });
  }

  /**
   * Ends their direct call for both and takes them out of its voice room, which only friends
   * may use: a call left running would be adopted again at every reload.
   * @param {string} a
   * @param {string} b
   */
  function leaveDirectCall(a, b) {
    const callId = store.directs.get(pairKey(a, b));
    if (callId === undefined) return;
    endAttempt(store, hub, callId);
    const roomIds = new Set([...store.rooms.values()].filter((room) => room.call_id === callId).map((room) => room.id));
    for (const userId of [a, b]) evict(hub, voiceRooms, userId, roomIds);
  }

  return {
    routes: [
      {
        method: 'GET', path: /^\/api\/users$/, handle: ({ url, me }) => {
          const typed = (url.searchParams.get('q') ?? '').trim();
          // The length of what was typed: a key may be longer than its name ("m" is "rn").
          const q = typed.length > 24 ? '' : nameKey(typed);
          if (q === '') return { users: [] };
          // By the keys kept at registration, in its order.
          const users = [...store.byName]
            .filter(([key, id]) => id !== me.id && key.includes(q))
            .slice(0, 20)
            .map(([, id]) => ({ id, username: store.users.get(id)?.username ?? '' }));
          return { users };
        },
      },
      {
        method: 'POST', path: /^\/api\/contacts\/request$/, handle: ({ body, me }) => {
          const other = otherUser(store, me, body.userId);
          const key = pairKey(me.id, other.id);
          const entry = store.contacts.get(key);
          if (entry?.status === 'accepted') refuse(409, 'Вы уже друзья');
          if (entry?.requested_by === me.id) refuse(409, 'Заявка уже отправлена');
          if (entry) entry.status = 'accepted';
          else store.contacts.set(key, { a: me.id, b: other.id, status: 'pending', requested_by: me.id });
          changed(me.id, other.id);
          return {};
        },
      },
      {
        method: 'POST', path: /^\/api\/contacts\/accept$/, handle: ({ body, me }) => {
          const other = otherUser(store, me, body.userId);
          const entry = store.contacts.get(pairKey(me.id, other.id));
          if (!entry || entry.status !== 'pending' || entry.requested_by === me.id) refuse(404, 'Заявка не найдена');
          entry.status = 'accepted';
          changed(me.id, other.id);
          return {};
        },
      },
      {
        method: 'POST', path: /^\/api\/contacts\/remove$/, handle: ({ body, me }) => {
          const other = otherUser(store, me, body.userId);
          if (!store.contacts.delete(pairKey(me.id, other.id))) refuse(404, 'Контакт не найден');
          leaveDirectCall(me.id, other.id);
          changed(me.id, other.id);
          return {};
        },
      },
    ],
  };
}

// @ts-check
// Pins and deletion in community rooms, group-call rooms and direct conversations. The message
// is always the server's own copy, found by its id; the body's copy is never read.
import { PINS_PER_USER, PIN_KEPT_MS } from '../chatRecords.js';
import { refuse } from '../refusal.js';
import { rightsIn } from '../rights.js';
import { canSeeRoom } from './communities.js';

/** @import { Domain, DomainContext } from '../domain.js' */
/** @import { ChatMessage, DirectMessage } from '../protocol.js' */
/** @import { Store, User } from '../store.js' */

/**
 * One conversation as the caller sees it: its stored list, who sees it, and the caller's rights.
 * @typedef {object} Scope
 * @property {string} name "room:<id>" or "direct:<id>"
 * @property {(ChatMessage | DirectMessage)[]} messages
 * @property {string[]} audience users who see the scope
 * @property {boolean} direct either side pins and unpins anything
 * @property {boolean} moderator the community's `messages` right
 */

const NOT_FOUND = 'Чат не найден';
export const PIN_LIMIT_TEXT = `Можно закрепить не больше ${PINS_PER_USER} сообщений`;

/**
 * The conversation if the user sees it, else null.
 * @param {Store} store
 * @param {string} userId
 * @param {string} kind "room" or "direct"
 * @param {string} id
 * @returns {Scope | null}
 */
function seenScope(store, userId, kind, id) {
  if (kind === 'direct') {
    const conversation = store.conversations.get(id);
    if (!conversation || !conversation.members.includes(userId)) return null;
    return { name: `direct:${id}`, messages: conversation.messages, audience: [...conversation.members], direct: true, moderator: false };
  }
  const room = store.rooms.get(id);
  if (!room || !canSeeRoom(store, userId, room)) return null;
  // A room nobody wrote in has no list; no message is found in it, so nothing is stored.
  const messages = store.roomMessages.get(id) ?? [];
  if (room.call_id) {
    return { name: `room:${id}`, messages, audience: [...(store.groupCalls.get(room.call_id)?.participants ?? [])], direct: false, moderator: false };
  }
  const community = store.communities.get(room.community_id);
  const moderator = community ? rightsIn(community, userId)?.messages === true : false;
  return { name: `room:${id}`, messages, audience: community ? [...community.members.keys()] : [], direct: false, moderator };
}

/**
 * @param {Store} store
 * @param {User} me
 * @param {string} kind
 * @param {string} id
 */
function scopeFor(store, me, kind, id) {
  return seenScope(store, me.id, kind, id) ?? refuse(404, NOT_FOUND);
}

/**
 * The user's pins over the whole application, counted where the user still sees them.
 * @param {Store} store
 * @param {string} userId
 * @param {number} nowMs
 */
function ownPins(store, userId, nowMs) {
  return store.chat.ownCount(userId, nowMs, (scope) => {
    const colon = scope.indexOf(':');
    return seenScope(store, userId, scope.slice(0, colon), scope.slice(colon + 1)) !== null;
  });
}

/**
 * @param {Scope} scope
 * @param {unknown} messageId
 */
function storedMessage(scope, messageId) {
  const message = typeof messageId === 'string' ? scope.messages.find((known) => known.id === messageId) : undefined;
  if (!message) refuse(404, 'Сообщение не найдено');
  return message;
}

const FORBIDDEN = 'Недостаточно прав';

/**
 * @param {DomainContext} context
 * @returns {Domain}
 */
export function chatModeration({ store, hub, now }) {
  /**
   * @param {Scope} scope
   * @param {string} messageId
   * @param {'pin' | 'unpin' | 'delete'} action
   */
  function announce(scope, messageId, action) {
    for (const userId of scope.audience) hub.push(userId, { type: 'chat.changed', scope: scope.name, messageId, action });
  }

  /**
   * @param {Scope} scope
   * @param {User} me
   * @param {ChatMessage | DirectMessage} message
   */
  function pin(scope, me, message) {
    const nowMs = now();
    if (!scope.direct && !scope.moderator && message.user_id !== me.id) refuse(403, FORBIDDEN);
    if (store.chat.pinned(scope.name, message.id, nowMs)) return;
    if (ownPins(store, me.id, nowMs) >= PINS_PER_USER) refuse(409, PIN_LIMIT_TEXT);
    store.chat.pin(scope.name, {
      id: message.id, username: message.username, pinned_by: me.id, pinned_by_name: me.username,
      expires_at: new Date(nowMs + PIN_KEPT_MS).toISOString(), body: message.body,
      image_id: typeof message.image_id === 'string' ? message.image_id : '', created_at: message.created_at,
    }, nowMs);
  }

  /**
   * By the pin alone: a pin outlives its message's text term.
   * @param {Scope} scope
   * @param {User} me
   * @param {unknown} messageId
   */
  function unpin(scope, me, messageId) {
    const found = typeof messageId === 'string' ? store.chat.pinned(scope.name, messageId, now()) : undefined;
    if (!found) refuse(404, 'Сообщение не закреплено');
    if (!scope.direct && !scope.moderator && found.pinned_by !== me.id) refuse(403, FORBIDDEN);
    store.chat.unpin(scope.name, found.id);
    return found.id;
  }

  /**
   * Never widened by the direct scope: each side deletes only its own messages.
   * @param {Scope} scope
   * @param {User} me
   * @param {ChatMessage | DirectMessage} message
   */
  function remove(scope, me, message) {
    if (!scope.moderator && message.user_id !== me.id) refuse(403, FORBIDDEN);
    store.chat.delete(scope.name, scope.messages, message);
  }

  return {
    routes: [
      {
        method: 'GET', path: /^\/api\/chat\/(room|direct)\/([^/]+)\/pins$/, handle: ({ me, params: [kind = '', id = ''] }) => {
          const scope = scopeFor(store, me, kind, id);
          const nowMs = now();
          return { pins: store.chat.pinsOf(scope.name, nowMs), ownCount: ownPins(store, me.id, nowMs), deletedIds: store.chat.deletedIds(scope.name) };
        },
      },
      {
        method: 'POST', path: /^\/api\/chat\/(room|direct)\/([^/]+)\/(pin|unpin|delete)$/,
        handle: ({ body, me, params: [kind = '', id = '', action = ''] }) => {
          const scope = scopeFor(store, me, kind, id);
          if (action === 'unpin') {
            announce(scope, unpin(scope, me, body.messageId), 'unpin');
            return {};
          }
          const message = storedMessage(scope, body.messageId);
          if (action === 'pin') pin(scope, me, message);
          else remove(scope, me, message);
          announce(scope, message.id, action === 'pin' ? 'pin' : 'delete');
          return {};
        },
      },
    ],
  };
}

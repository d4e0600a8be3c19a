// @ts-check
// Direct conversations between two accepted contacts.
import { randomUUID } from 'node:crypto';
import { textKept } from '../chatRecords.js';
import { refuse } from '../refusal.js';
import { clientIdOf } from '../sentTexts.js';
import { pairKey } from '../store.js';
import { MAX_MESSAGE_LENGTH, trimmedText } from '../text.js';
import { otherUser } from '../users.js';

/** @import { Domain, DomainContext } from '../domain.js' */
/** @import { DirectMessage } from '../protocol.js' */
/** @import { User } from '../store.js' */

/**
 * @param {DomainContext} context
 * @returns {Domain}
 */
export function direct({ store, hub, now }) {
  /**
   * @param {User} me
   * @param {string} id
   */
  function conversationOf(me, id) {
    const conversation = store.conversations.get(id);
    if (!conversation || !conversation.members.includes(me.id)) refuse(404, 'Диалог не найден');
    return conversation;
  }

  return {
    routes: [
      {
        method: 'GET', path: /^\/api\/direct\/([^/]+)\/messages$/,
        handle: ({ me, params: [id = ''] }) => {
          const nowMs = now();
          return { messages: conversationOf(me, id).messages.filter((message) => textKept(message, nowMs)) };
        },
      },
      {
        method: 'POST', path: /^\/api\/direct\/([^/]+)\/messages$/, handle: ({ body, me, params: [id = ''] }) => {
          const conversation = conversationOf(me, id);
          // Like opening it: a contact who was removed cannot go on writing.
          if (!store.areFriends(...conversation.members)) refuse(403, 'Диалог доступен только друзьям');
          const text = trimmedText(body.body);
          if (text === '' || text.length > MAX_MESSAGE_LENGTH) refuse(400, 'Сообщение пустое или слишком длинное');
          // Sent again under its id (the answer lost with a link): what became of the first.
          const clientId = clientIdOf(body.clientId);
          const repeated = clientId === undefined ? undefined : store.chat.sent.find(`direct:${conversation.id}`, me.id, clientId);
          if (repeated) return 'message' in repeated ? { message: repeated.message } : { deletedId: repeated.deletedId };
          /** @type {DirectMessage} */
          const message = {
            id: randomUUID(), user_id: me.id, username: me.username, body: text,
            created_at: new Date(now()).toISOString(), call_id: conversation.id,
            ...(clientId === undefined ? {} : { client_id: clientId }),
          };
          store.addDirectMessage(conversation, message);
          for (const member of conversation.members) hub.push(member, { type: 'direct.message', message });
          return { message };
        },
      },
      {
        method: 'POST', path: /^\/api\/direct\/([^/]+)$/, handle: ({ me, params: [userId] }) => {
          const other = otherUser(store, me, userId);
          if (!store.areFriends(me.id, other.id)) refuse(403, 'Диалог доступен только друзьям');
          const key = pairKey(me.id, other.id);
          let id = store.directs.get(key);
          if (!id) {
            id = randomUUID();
            store.directs.set(key, id);
            store.conversations.set(id, { id, members: [me.id, other.id], messages: [] });
          }
          return { id };
        },
      },
    ],
  };
}

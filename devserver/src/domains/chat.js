// @ts-check
// Text rooms: subscribing, their history, and messages sent into a text or voice room.
import { randomUUID } from 'node:crypto';
import { MAX_MESSAGE_LENGTH, trimmedText } from '../text.js';
import { textKept } from '../chatRecords.js';
import { mentionedMembers } from '../mentions.js';
import { clientIdOf } from '../sentTexts.js';
import { DEFAULT_NOTIFICATIONS, canSeeRoom, visibleRoom } from './communities.js';

/** @import { Domain, DomainContext } from '../domain.js' */
/** @import { ChatMessage, Room, ServerFrame } from '../protocol.js' */
/** @import { Store } from '../store.js' */

/** Messages sent with a room's history. */
const HISTORY_SENT = 100;

/**
 * The room's recent text; a group call's room keeps its messages only for pins and deletion.
 * @param {Store} store
 * @param {Room} room
 * @param {number} nowMs
 * @returns {ServerFrame}
 */
export function historyFrame(store, room, nowMs) {
  const messages = room.call_id ? [] : store.roomHistory(room.id, HISTORY_SENT).filter((message) => textKept(message, nowMs));
  return { type: 'chat.history', roomId: room.id, messages };
}

/**
 * @param {DomainContext} context
 * @returns {Domain}
 */
export function chat({ store, hub, now }) {
  /**
   * Tells the community's connected members other than the author, by their settings. A
   * subscription says nothing of what the page shows (its home view keeps one), so the page
   * drops the notice of the chat it has on screen.
   * @param {Room} room
   * @param {ChatMessage} message
   */
  function notifyMembers(room, message) {
    const community = store.communities.get(room.community_id);
    if (!community) return;
    const mentioned = mentionedMembers(message.body, community.members, (id) => store.users.get(id)?.username ?? '');
    for (const userId of community.members.keys()) {
      const connection = hub.sessionOf(userId);
      if (userId === message.user_id || !connection) continue;
      const setting = community.notifications.get(userId) ?? DEFAULT_NOTIFICATIONS;
      if (setting.muted || setting.mode === 'none') continue;
      if (setting.mode === 'mentions' && !mentioned.has(userId)) continue;
      hub.reply(connection, {
        type: 'community.notification', communityId: community.id, roomId: room.id, roomName: room.name, message,
      });
    }
  }

  return {
    frames: {
      'text.subscribe'(connection, frame) {
        const room = visibleRoom(store, connection.userId, frame.roomId, 'text');
        if (!room) { hub.fail(connection, 'Текстовый канал недоступен'); return; }
        connection.textRoomId = room.id;
        hub.reply(connection, historyFrame(store, room, now()));
      },
      'text.unsubscribe'(connection) {
        connection.textRoomId = '';
      },
      // Into the subscribed text room when roomId names it, else into the joined voice room.
      'chat.send'(connection, frame) {
        const roomId = frame.roomId === undefined ? connection.roomId : frame.roomId;
        const allowed = roomId !== '' && (roomId === connection.textRoomId || roomId === connection.roomId);
        const room = allowed && typeof roomId === 'string' ? store.rooms.get(roomId) : undefined;
        if (!room || !canSeeRoom(store, connection.userId, room)) { hub.fail(connection, 'Канал недоступен'); return; }
        const body = trimmedText(frame.body);
        if (body === '' || body.length > MAX_MESSAGE_LENGTH) { hub.fail(connection, 'Сообщение пустое или слишком длинное'); return; }
        const clientId = clientIdOf(frame.clientId);
        // A text sent again under its id (its echo lost with a link) is not stored twice, nor
        // again once deleted: its sender alone hears of the first one's fate.
        const scope = `room:${room.id}`;
        const repeated = clientId === undefined ? undefined : store.chat.sent.find(scope, connection.userId, clientId);
        if (repeated) {
          hub.reply(connection, 'message' in repeated
            ? { type: 'chat.message', message: repeated.message }
            : { type: 'chat.changed', scope, messageId: repeated.deletedId, action: 'delete', clientId });
          return;
        }
        const user = store.users.get(connection.userId);
        /** @type {ChatMessage} */
        const message = {
          id: randomUUID(), room_id: room.id, user_id: connection.userId, username: user?.username ?? '', body,
          created_at: new Date(now()).toISOString(), ...(clientId === undefined ? {} : { client_id: clientId }),
        };
        store.addRoomMessage(room.id, message);
        for (const other of hub.sessions()) {
          if (other.textRoomId === room.id || other.roomId === room.id) hub.reply(other, { type: 'chat.message', message });
        }
        notifyMembers(room, message);
      },
    },
  };
}

// @ts-check
// Chat pictures: one small JPEG per image message, into a room's chat or a direct
// conversation, served with the token to those who see its chat for 3 days.
import { randomUUID } from 'node:crypto';
import { MAX_JPEG_SCANS, jpegFrameSize, jpegScanCount } from '../jpeg.js';
import { refuse } from '../refusal.js';
import { bytesAnswer } from '../router.js';
import { strictBase64 } from './avatars.js';
import { canSeeRoom } from './communities.js';

/** @import { Domain, DomainContext } from '../domain.js' */
/** @import { ChatMessage, DirectMessage, Room } from '../protocol.js' */
/** @import { Conversation, Store, User } from '../store.js' */

const MAX_JPEG_BYTES = 524_288;
const MAX_SIDE = 1280;
const PICTURE_LIFE_MS = 259_200_000;
/** The Base64 of 512 KiB with its JSON around it; only the upload takes such a body. */
const MAX_UPLOAD_BODY = 768 * 1024;
const IMAGE_BODY = 'Изображение';

/**
 * @typedef {object} Picture
 * @property {string} messageId
 * @property {string} scope "room:" or "direct:" and the id
 * @property {Buffer} bytes
 * @property {number} createdAt server clock, ms
 */

/** @type {WeakMap<Store, Map<string, Picture>>} per server: image id -> picture */
const kept = new WeakMap();

/** @param {Store} store */
function picturesOf(store) {
  let pictures = kept.get(store);
  if (!pictures) {
    pictures = new Map();
    kept.set(store, pictures);
  }
  return pictures;
}

/**
 * Forgets the picture of a deleted message, if it had one.
 * @param {Store} store
 * @param {string} messageId
 */
export function deleteChatImage(store, messageId) {
  const pictures = picturesOf(store);
  for (const [id, picture] of pictures) if (picture.messageId === messageId) pictures.delete(id);
}

/**
 * The chat a scope names, if the user sees it.
 * @param {Store} store
 * @param {string} userId
 * @param {unknown} scope
 * @returns {{ room: Room } | { conversation: Conversation } | null}
 */
function visibleScope(store, userId, scope) {
  if (typeof scope !== 'string') return null;
  if (scope.startsWith('room:')) {
    const room = store.rooms.get(scope.slice('room:'.length));
    return room && canSeeRoom(store, userId, room) ? { room } : null;
  }
  if (scope.startsWith('direct:')) {
    const conversation = store.conversations.get(scope.slice('direct:'.length));
    return conversation?.members.includes(userId) ? { conversation } : null;
  }
  return null;
}

/**
 * The JPEG bytes of an upload, or a refusal.
 * @param {unknown} text
 */
function uploadedJpeg(text) {
  const bytes = typeof text === 'string' ? strictBase64(text) : null;
  if (bytes === null) refuse(400, 'Изображение должно быть в Base64');
  if (bytes.length > MAX_JPEG_BYTES) refuse(413, 'Изображение больше 512 КиБ');
  const size = jpegFrameSize(bytes);
  if (size === null) refuse(400, 'Нужно изображение JPEG');
  if (size.width < 1 || size.height < 1 || size.width > MAX_SIDE || size.height > MAX_SIDE) {
    refuse(400, 'Изображение должно быть не больше 1280 пикселей по стороне');
  }
  if (jpegScanCount(bytes) > MAX_JPEG_SCANS) refuse(400, 'В изображении JPEG слишком много сканов');
  return bytes;
}

/**
 * @param {DomainContext} context
 * @returns {Domain}
 */
export function chatImages({ store, hub, now }) {
  const pictures = picturesOf(store);
  store.chat.onDeleted((_scope, message) => deleteChatImage(store, message.id));

  /** Past their 3 days pictures go. */
  function forgetExpired() {
    for (const [id, picture] of pictures) if (now() - picture.createdAt >= PICTURE_LIFE_MS) pictures.delete(id);
  }

  /**
   * @param {User} me
   * @param {{ room: Room } | { conversation: Conversation }} chat
   * @param {string} imageId
   * @param {number} createdAt
   */
  function post(me, chat, imageId, createdAt) {
    const fields = {
      id: randomUUID(), user_id: me.id, username: me.username, body: IMAGE_BODY,
      created_at: new Date(createdAt).toISOString(), image_id: imageId,
    };
    if ('room' in chat) {
      /** @type {ChatMessage} */
      const message = { ...fields, room_id: chat.room.id };
      store.addRoomMessage(chat.room.id, message);
      for (const other of hub.sessions()) {
        if (other.textRoomId === chat.room.id || other.roomId === chat.room.id) hub.reply(other, { type: 'chat.message', message });
      }
      return message;
    }
    /** @type {DirectMessage} */
    const message = { ...fields, call_id: chat.conversation.id };
    store.addDirectMessage(chat.conversation, message);
    for (const member of chat.conversation.members) hub.push(member, { type: 'direct.message', message });
    return message;
  }

  return {
    routes: [
      {
        method: 'POST', path: /^\/api\/chat-images\/send$/, maxBodyBytes: MAX_UPLOAD_BODY, handle: ({ body, me }) => {
          const chat = visibleScope(store, me.id, body.scope);
          if (!chat) refuse(404, 'Чат не найден');
          // Like a text message: a contact who was removed cannot go on writing.
          if ('conversation' in chat && !store.areFriends(...chat.conversation.members)) refuse(403, 'Диалог доступен только друзьям');
          const bytes = uploadedJpeg(body.jpeg);
          forgetExpired();
          const imageId = randomUUID();
          const createdAt = now();
          const message = post(me, chat, imageId, createdAt);
          pictures.set(imageId, { messageId: message.id, scope: /** @type {string} */ (body.scope), bytes, createdAt });
          return { message };
        },
      },
      {
        method: 'GET', path: /^\/api\/chat-images\/([^/]+)$/, handle: ({ me, params: [id = ''] }) => {
          forgetExpired();
          const picture = pictures.get(id);
          if (!picture || !visibleScope(store, me.id, picture.scope)) refuse(404, 'Изображение не найдено');
          return bytesAnswer('image/jpeg', picture.bytes);
        },
      },
    ],
  };
}

// @ts-check
// Profile pictures: a 128 × 128 PNG per user, named by a fresh version on every upload and
// served without a token under /avatars/.
import { randomBytes } from 'node:crypto';
import { pngFault } from '../png.js';
import { refuse } from '../refusal.js';
import { sendJson } from '../router.js';

/** @import { Domain, DomainContext } from '../domain.js' */
/** @import { ServerResponse } from 'node:http' */

const AVATAR_SIDE = 128;
const MAX_AVATAR_BYTES = 100 * 1024;
const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;
const ADDRESS = /^\/avatars\/([^/]+)\/([0-9a-f]{16})\.png$/;

/**
 * The bytes of strict standard Base64: the alphabet, padding and zero spare bits, as Node
 * would write them; null for anything else.
 * @param {string} text
 * @returns {Buffer | null}
 */
export function strictBase64(text) {
  if (text === '' || !BASE64.test(text)) return null;
  const bytes = Buffer.from(text, 'base64');
  return bytes.toString('base64') === text ? bytes : null;
}

/**
 * @param {DomainContext} context
 * @returns {Domain}
 */
export function avatars({ store, hub }) {
  /** @type {Map<string, Buffer>} user id -> the current picture */
  const pictures = new Map();

  return {
    routes: [
      {
        method: 'POST', path: /^\/api\/profile\/avatar$/, handle: ({ body, me }) => {
          const keys = Object.keys(body);
          if (keys.length === 1 && body.remove === true) {
            pictures.delete(me.id);
            me.avatar_version = '';
          } else if (keys.length === 1 && typeof body.png === 'string') {
            const bytes = strictBase64(body.png);
            if (bytes === null) refuse(400, 'Изображение должно быть в Base64');
            if (bytes.length > MAX_AVATAR_BYTES) refuse(400, 'Изображение больше 100 КиБ');
            if (pngFault(bytes, AVATAR_SIDE, AVATAR_SIDE) !== null) refuse(400, 'Нужен PNG 128×128');
            pictures.set(me.id, bytes);
            me.avatar_version = randomBytes(8).toString('hex');
          } else {
            refuse(400, 'Нужно либо изображение, либо удаление');
          }
          for (const id of store.friendsOf(me.id)) hub.push(id, { type: 'contacts.changed' });
          return {};
        },
      },
    ],
    files(res, path) {
      if (!path.startsWith('/avatars/')) return false;
      serve(res, path);
      return true;
    },
  };

  /**
   * Only the current version of a picture; every other address is a 404, never the client.
   * @param {ServerResponse} res
   * @param {string} path
   */
  function serve(res, path) {
    const match = ADDRESS.exec(path);
    let userId = '';
    try {
      userId = match ? decodeURIComponent(/** @type {string} */ (match[1])) : '';
    } catch {
      userId = '';
    }
    const user = store.users.get(userId);
    const picture = pictures.get(userId);
    if (!match || !user || !picture || user.avatar_version !== match[2]) {
      sendJson(res, 404, { error: 'Не найдено' });
      return;
    }
    res.writeHead(200, {
      'content-type': 'image/png', 'content-length': picture.length,
      'cache-control': 'public, max-age=31536000, immutable', 'x-content-type-options': 'nosniff',
    });
    res.end(picture);
  }
}

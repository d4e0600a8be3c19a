// @ts-check
// Users as other users see them, and users named in requests.
import { refuse } from './refusal.js';

/** @import { PublicUser } from './protocol.js' */
/** @import { Store, User } from './store.js' */

/**
 * @param {User} user
 * @returns {PublicUser}
 */
export const publicUser = (user) => ({ id: user.id, username: user.username, avatar_version: user.avatar_version });

/**
 * Another existing user named by id in a request.
 * @param {Store} store
 * @param {User} me
 * @param {unknown} userId
 */
export function otherUser(store, me, userId) {
  if (typeof userId !== 'string') refuse(400, 'Не указан пользователь');
  const other = store.users.get(userId);
  if (!other) refuse(404, 'Пользователь не найден');
  if (other.id === me.id) refuse(400, 'Нельзя выбрать самого себя');
  return other;
}

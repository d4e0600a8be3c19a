// @ts-check
// Registration, sign-in with tokens, and the bootstrap record of the signed-in user.
import { randomBytes, randomUUID } from 'node:crypto';
import {
  checkPassword, hashPassword, MAX_PASSWORD_LENGTH, PASSWORD_TOO_LONG, passwordTooLong, UNKNOWN_USER_HASH,
} from '../passwords.js';
import { refuse } from '../refusal.js';
import { nameKey, readName } from '../names.js';
import { isText } from '../text.js';
import { publicUser } from '../users.js';
import { communityRecord } from './communities.js';
import { activeCallOf, directCallInfos } from './calls.js';
import { callInfo } from './groupCalls.js';
import { contactsOf } from './contacts.js';

/** @import { Domain, DomainContext } from '../domain.js' */
/** @import { Bootstrap } from '../protocol.js' */
/** @import { User } from '../store.js' */

const USERNAME_REFUSALS = {
  length: 'Имя пользователя: от 3 до 24 символов',
  blanks: 'Имя пользователя не может начинаться или заканчиваться пробелом',
  characters: 'Имя пользователя содержит недопустимые символы',
};

/**
 * @param {DomainContext} context
 * @returns {Domain}
 */
export function accounts({ store, hub }) {
  /** @param {User} user */
  function issueToken(user) {
    const token = randomBytes(32).toString('base64url');
    store.tokens.set(token, user.id);
    return { token };
  }

  /**
   * @param {User} user
   * @returns {Bootstrap}
   */
  function bootstrapOf(user) {
    const communities = [...store.communities.values()].filter((c) => c.members.has(user.id));
    const groups = [...store.groupCalls.values()].filter((call) => call.participants.includes(user.id));
    const calls = [...groups.map((call) => callInfo(store, call)), ...directCallInfos(store, user.id)];
    const ids = new Set([...communities.map((c) => c.id), ...calls.map((call) => call.id)]);
    return {
      user: publicUser(user),
      iceServers: [],
      ownPresence: user.mode,
      contacts: contactsOf(store, hub, user.id),
      rooms: [...store.rooms.values()].filter((room) => ids.has(room.call_id ?? room.community_id)),
      communities: communities.map((c) => communityRecord(c, user.id)),
      calls,
      activeCall: activeCallOf(store, user.id),
    };
  }

  return {
    routes: [
      {
        method: 'POST', path: /^\/api\/auth\/register$/, open: true, handle: async ({ body }) => {
          const read = readName(body.username, 3, 24);
          if ('refused' in read) refuse(400, USERNAME_REFUSALS[read.refused]);
          if (passwordTooLong(body.password)) refuse(400, PASSWORD_TOO_LONG);
          if (!isText(body.password, 10, MAX_PASSWORD_LENGTH)) refuse(400, 'Пароль: не короче 10 символов');
          const username = read.name;
          const key = nameKey(username);
          if (store.byName.has(key)) refuse(409, 'Имя пользователя уже занято');
          const passwordHash = await hashPassword(body.password);
          // Checked again: another registration of the name may have finished meanwhile.
          if (store.byName.has(key)) refuse(409, 'Имя пользователя уже занято');
          /** @type {User} */
          const user = { id: randomUUID(), username, passwordHash, avatar_version: '', mode: 'online', last_seen: new Date().toISOString() };
          store.users.set(user.id, user);
          store.byName.set(key, user.id);
          return issueToken(user);
        },
      },
      {
        method: 'POST', path: /^\/api\/auth\/login$/, open: true, handle: async ({ body }) => {
          if (!isText(body.username, 1, 64)) refuse(400, 'Укажите имя и пароль');
          if (passwordTooLong(body.password)) refuse(400, PASSWORD_TOO_LONG);
          if (!isText(body.password, 1, MAX_PASSWORD_LENGTH)) refuse(400, 'Укажите имя и пароль');
          const id = store.byName.get(nameKey(body.username));
          const user = id === undefined ? undefined : store.users.get(id);
          const ok = await checkPassword(body.password, user?.passwordHash ?? UNKNOWN_USER_HASH);
          if (!user || !ok) refuse(401, 'Неверное имя пользователя или пароль');
          return issueToken(user);
        },
      },
      { method: 'GET', path: /^\/api\/bootstrap$/, handle: ({ me }) => bootstrapOf(me) },
    ],
  };
}

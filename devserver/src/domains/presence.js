// @ts-check
// The user's chosen presence and what accepted contacts hear of it.
import { refuse } from '../refusal.js';

/** @import { Domain, DomainContext } from '../domain.js' */
/** @import { Hub } from '../hub.js' */
/** @import { Presence, PresenceMode } from '../protocol.js' */
/** @import { User } from '../store.js' */

/** @type {Set<unknown>} */
const MODES = new Set(['online', 'away', 'dnd', 'invisible']);

/**
 * "offline" while the user has no session or is invisible, else the chosen mode.
 * @param {Hub} hub
 * @param {User} user
 * @returns {Presence}
 */
export function presenceOf(hub, user) {
  if (!hub.sessionOf(user.id) || user.mode === 'invisible') return 'offline';
  return user.mode;
}

/**
 * @param {DomainContext} context
 * @returns {Domain}
 */
export function presence({ store, hub }) {
  /** @param {User} user */
  function pushPresence(user) {
    for (const id of store.friendsOf(user.id)) {
      hub.push(id, { type: 'contact.presence', userId: user.id, presence: presenceOf(hub, user), last_seen: user.last_seen });
    }
  }

  return {
    routes: [
      {
        method: 'POST', path: /^\/api\/presence$/, handle: ({ body, me }) => {
          if (!MODES.has(body.mode)) refuse(400, 'Неизвестный статус');
          me.mode = /** @type {PresenceMode} */ (body.mode);
          pushPresence(me);
          return {};
        },
      },
    ],
    cameOnline: pushPresence,
    wentOffline(user) {
      user.last_seen = new Date().toISOString();
      pushPresence(user);
    },
  };
}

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
 * "reconnecting" during the grace after a dropped connection (never for an invisible user),
 * "offline" without a session or while invisible, else the chosen mode.
 * @param {Hub} hub
 * @param {User} user
 * @returns {Presence}
 */
export function presenceOf(hub, user) {
  if (user.mode === 'invisible') return 'offline';
  if (!hub.sessionOf(user.id)) return user.reconnecting ? 'reconnecting' : 'offline';
  return user.mode;
}

/**
 * @param {DomainContext} context
 * @returns {Domain}
 */
export function presence({ store, hub, reconnectGraceMs }) {
  /** @type {Map<string, NodeJS.Timeout>} user id -> the end of its grace */
  const graces = new Map();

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
    // An invisible user's sessions change nothing his contacts see, his last sighting included.
    cameOnline(user) {
      clearTimeout(graces.get(user.id));
      graces.delete(user.id);
      user.reconnecting = false;
      if (user.mode !== 'invisible') pushPresence(user);
    },
    wentOffline(user) {
      if (user.mode === 'invisible') return;
      user.last_seen = new Date().toISOString();
      user.reconnecting = true;
      pushPresence(user);
      const timer = setTimeout(() => {
        graces.delete(user.id);
        user.reconnecting = false;
        pushPresence(user);
      }, reconnectGraceMs);
      // A closed server does not wait for the end of a grace.
      timer.unref();
      graces.set(user.id, timer);
    },
  };
}

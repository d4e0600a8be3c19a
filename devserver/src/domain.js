// @ts-check
// What a domain module gives the server and what it gets from it.

/** @import { Hub } from './hub.js' */
/** @import { Route } from './router.js' */
/** @import { Store } from './store.js' */
/** @import { ClientFrameType } from './protocol.js' */

/**
 * @typedef {object} DomainContext
 * @property {Store} store
 * @property {Hub} hub
 * @property {number} reconnectGraceMs how long a dropped account counts as reconnecting
 * @property {import('./voiceRooms.js').VoiceRooms} voiceRooms who is in which voice room
 * @property {() => number} now the server's clock in milliseconds; tests set it
 * @property {Readonly<import('./limits.js').Limits>} limits
 * @property {number} ringMs how long a call rings before it counts as missed
 */

/**
 * Why a connection stopped being its account's session: it closed, a newer one replaced it, or
 * the server stops.
 * @typedef {'closed' | 'replaced' | 'stopped'} SessionEndCause
 */

/**
 * A domain's part of the server: its REST routes, its handlers of client frames by type
 * (each type handled by one domain only) and what it does when sessions start and end.
 * @typedef {object} Domain
 * @property {Route[]} [routes]
 * @property {Partial<Record<ClientFrameType, import('./hub.js').FrameHandler>>} [frames]
 * @property {(connection: import('./hub.js').Connection) => void} [sessionStarted] the connection
 *   became its account's session (after `auth.ok`), also in place of an older one
 * @property {(connection: import('./hub.js').Connection, cause: SessionEndCause) => void} [sessionEnded]
 *   the connection stops being its account's session
 * @property {(user: import('./store.js').User) => void} [cameOnline] the account's first session began
 * @property {(user: import('./store.js').User) => void} [wentOffline] the account's session closed
 * @property {(res: import('node:http').ServerResponse, path: string) => boolean} [files] answers a
 *   GET outside /api/ that it owns and says so; the rest go to the built client
 */

export {};

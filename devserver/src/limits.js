// @ts-check
// What one client may hold or send. Each is an option of the server; tests pass small values.

/**
 * @typedef {object} Limits
 * @property {number} authTimeoutMs a socket that has not authenticated by then is closed
 * @property {number} maxConnections sockets open at once, over all addresses
 * @property {number} maxConnectionsPerAddress sockets open at once from one remote address
 * @property {number} maxBufferedBytes a socket whose unsent data passes this is dropped
 * @property {number} historyKept messages kept per room and per direct conversation
 * @property {number} frameRate frames per second one socket may send, pings included
 * @property {number} frameBurst frames a socket may send at once above the rate; a socket
 *   that goes on past the limit for as many frames again is closed
 * @property {number} rolesPerCommunity additional roles one community may have
 * @property {number} channelsPerCommunity channels one community may have
 */

/** @type {Readonly<Limits>} */
export const DEFAULT_LIMITS = Object.freeze({
  authTimeoutMs: 10_000,
  maxConnections: 1024,
  maxConnectionsPerAddress: 128,
  maxBufferedBytes: 8 * 1024 * 1024,
  historyKept: 2000,
  frameRate: 100,
  frameBurst: 200,
  rolesPerCommunity: 50,
  channelsPerCommunity: 100,
});

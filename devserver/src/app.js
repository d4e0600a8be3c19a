// @ts-check
// One development server: the store, the WebSocket hub and the domains on one HTTP server.
import { createServer } from 'node:http';
import { fileURLToPath } from 'node:url';
import { accounts } from './domains/accounts.js';
import { avatars } from './domains/avatars.js';
import { calls } from './domains/calls.js';
import { chat } from './domains/chat.js';
import { chatImages } from './domains/chatImages.js';
import { chatModeration } from './domains/chatModeration.js';
import { communities } from './domains/communities.js';
import { contacts } from './domains/contacts.js';
import { direct } from './domains/direct.js';
import { groupCalls } from './domains/groupCalls.js';
import { presence } from './domains/presence.js';
import { voice } from './domains/voice.js';
import { hostCheck } from './hosts.js';
import { createHub } from './hub.js';
import { DEFAULT_LIMITS } from './limits.js';
import { answerClientError, createRouter } from './router.js';
import { staticFiles } from './static.js';
import { Store } from './store.js';
import { createVoiceRooms } from './voiceRooms.js';

/** @import { AddressInfo } from 'node:net' */
/** @import { Limits } from './limits.js' */

const DEFAULT_DIST = fileURLToPath(new URL('../../web/dist', import.meta.url));
const DOMAINS = [accounts, presence, contacts, avatars, direct, communities, groupCalls, calls, chat, chatImages, chatModeration, voice];

/**
 * @typedef {object} DevServerOptions
 * @property {number} [port] 0 for any free port
 * @property {string} [host]
 * @property {string} [dist] the built web client to serve
 * @property {Partial<Limits>} [limits] what one client may hold or send; the rest as DEFAULT_LIMITS
 * @property {number} [reconnectGraceMs] how long an account whose connection dropped shows as
 *   "reconnecting" before it is offline
 * @property {() => number} [now] the clock of invitation lifetimes; tests set it
 * @property {number} [ringMs] how long a call rings unanswered before it is missed
 */

/**
 * @typedef {object} DevServer
 * @property {Store} store
 * @property {number} port
 * @property {string} url
 * @property {() => Promise<DevServer>} listen listens, again on the same port after close()
 * @property {() => Promise<void>} close stops listening and drops every connection; the
 *   in-memory state is kept
 */

/**
 * @param {DevServerOptions} [options]
 * @returns {DevServer}
 */
export function createDevServer({
  port = 8080, host = '127.0.0.1', dist = DEFAULT_DIST, limits = {}, reconnectGraceMs = 10_000, now = Date.now, ringMs = 30_000,
} = {}) {
  const limitsInForce = { ...DEFAULT_LIMITS, ...limits };
  const store = new Store(limitsInForce.historyKept);
  let listeningPort = port;
  const hostAllowed = hostCheck(() => listeningPort);
  const hub = createHub({ store, limits: limitsInForce, hostAllowed });
  const voiceRooms = createVoiceRooms(store, hub);
  /** @type {import('./router.js').Route[]} */
  const routes = [];
  /** @type {NonNullable<import('./domain.js').Domain['files']>[]} */
  const fileOwners = [];
  for (const make of DOMAINS) {
    const domain = make({ store, hub, reconnectGraceMs, voiceRooms, now, ringMs, limits: limitsInForce });
    hub.install(domain);
    routes.push(...(domain.routes ?? []));
    if (domain.files) fileOwners.push(domain.files);
  }
  const clientFiles = staticFiles(dist);
  /** @type {(res: import('node:http').ServerResponse, path: string) => Promise<void>} */
  const serveFile = async (res, path) => {
    if (!fileOwners.some((owner) => owner(res, path))) await clientFiles(res, path);
  };
  // A connection that has not sent its request's headers in the time a socket has to
  // authenticate is closed as well, checked as often as that time allows.
  const httpServer = createServer({
    headersTimeout: limitsInForce.authTimeoutMs,
    connectionsCheckingInterval: Math.min(1000, limitsInForce.authTimeoutMs),
  }, createRouter({ store, routes, serveFile, hostAllowed }));
  httpServer.on('upgrade', hub.upgrade);
  httpServer.on('clientError', answerClientError);

  /** @type {DevServer} */
  const server = {
    store,
    get port() { return listeningPort; },
    get url() { return `http://${host}:${listeningPort}`; },
    listen() {
      return new Promise((resolveListen, reject) => {
        httpServer.once('error', reject);
        httpServer.listen(listeningPort, host, () => {
          httpServer.off('error', reject);
          listeningPort = /** @type {AddressInfo} */ (httpServer.address()).port;
          resolveListen(server);
        });
      });
    },
    close() {
      hub.closeAll();
      return new Promise((resolveClose) => {
        httpServer.close(() => resolveClose());
        httpServer.closeAllConnections();
      });
    },
  };
  return server;
}

// @ts-check
// The realtime WebSocket at /ws: which pages may connect, authentication as the first frame,
// one session per account (a newer sign-in's for good), the dispatch of client frames to the domains, and pushes; and what
// one client may take: connections per address and in all, time to authenticate, frames per
// second and data waiting to be sent.
import { WebSocketServer } from 'ws';
import { APP_ORIGIN } from './router.js';

/** @import { IncomingMessage } from 'node:http' */
/** @import { Duplex } from 'node:stream' */
/** @import { WebSocket } from 'ws' */
/** @import { Domain } from './domain.js' */
/** @import { Limits } from './limits.js' */
/** @import { ClientFrame, Device, ServerFrame } from './protocol.js' */
/** @import { Store } from './store.js' */

export const DUPLICATE_CLOSE_CODE = 4001;
const MAX_FRAME_BYTES = 64 * 1024;
const DEVICES = new Set(['android', 'windows', 'linux', 'web']);
const TOO_MANY_CONNECTIONS = 1013;
// A socket that was told to close and does not answer is dropped after this long.
const CLOSE_GRACE_MS = 1000;

/**
 * An authenticated socket. `roomId` is the joined voice room and `textRoomId` the subscribed
 * text room ('' for none).
 * @typedef {object} Connection
 * @property {WebSocket} ws
 * @property {string} userId
 * @property {Device} device
 * @property {string} roomId
 * @property {string} textRoomId
 */

/** @typedef {(connection: Connection, frame: ClientFrame) => void} FrameHandler */

/**
 * @typedef {object} Hub
 * @property {(userId: string, frame: ServerFrame) => void} push sends to the account's session, if any
 * @property {(connection: Connection, frame: ServerFrame) => void} reply
 * @property {(connection: Connection, message: string) => void} fail answers an `error` frame
 * @property {(userId: string) => Connection | undefined} sessionOf
 * @property {() => IterableIterator<Connection>} sessions
 * @property {(domain: Domain) => void} install
 * @property {(req: IncomingMessage, socket: Duplex, head: Buffer) => void} upgrade
 * @property {() => void} closeAll drops every socket; the accounts stay
 */

/**
 * @param {WebSocket} ws
 * @param {number} code
 * @param {string} reason
 */
function dismiss(ws, code, reason) {
  ws.close(code, reason);
  setTimeout(() => ws.terminate(), CLOSE_GRACE_MS).unref();
}

// Same-origin pages, the application's own origin and clients without an origin may connect.
/**
 * @param {string | undefined} origin
 * @param {string | undefined} hostHeader
 */
function originAllowed(origin, hostHeader) {
  if (origin === undefined) return true;
  if (origin === APP_ORIGIN) return true;
  return origin === `http://${hostHeader}`;
}

/**
 * Frames a socket may send: a bucket of `frameBurst` refilled at `frameRate` per second. A
 * frame beyond it is dropped; one that goes a whole burst beyond it closes the socket.
 * @param {Limits} limits
 * @returns {() => 'take' | 'drop' | 'close'}
 */
function frameBudget({ frameRate, frameBurst }) {
  let tokens = frameBurst;
  let last = performance.now();
  return () => {
    const now = performance.now();
    tokens = Math.min(frameBurst, tokens + ((now - last) * frameRate) / 1000) - 1;
    last = now;
    if (tokens >= 0) return 'take';
    return tokens < -frameBurst ? 'close' : 'drop';
  };
}

/**
 * @param {Buffer | ArrayBuffer | Buffer[]} data
 * @param {boolean} isBinary
 * @returns {ClientFrame | null}
 */
function parseFrame(data, isBinary) {
  if (isBinary) return null;
  /** @type {unknown} */
  let frame;
  try {
    frame = JSON.parse(data.toString());
  } catch {
    return null;
  }
  if (frame === null || typeof frame !== 'object' || Array.isArray(frame)) return null;
  return typeof (/** @type {{ type?: unknown }} */ (frame).type) === 'string' ? /** @type {ClientFrame} */ (frame) : null;
}

/**
 * @param {object} parts
 * @param {Store} parts.store
 * @param {Limits} parts.limits
 * @param {(header: string | undefined) => boolean} parts.hostAllowed
 * @returns {Hub}
 */
export function createHub({ store, limits, hostAllowed }) {
  /** @type {Map<string, Connection>} user id -> the account's session */
  const sessions = new Map();
  /** @type {Map<string, string>} user id -> the token of the account's newest session */
  const newestTokens = new Map();
  // Tokens whose sessions a newer sign-in of the account replaced: they never come back.
  /** @type {Set<string>} */
  const replacedTokens = new Set();
  /** @type {Map<string, FrameHandler>} */
  const handlers = new Map([['ping', (connection, frame) => {
    if (typeof frame.sent === 'number') send(connection.ws, { type: 'pong', sent: frame.sent });
  }]]);
  /** @type {Domain[]} */
  const domains = [];
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME_BYTES });
  /** @type {Map<string, number>} remote address -> open sockets */
  const perAddress = new Map();
  let open = 0;

  /**
   * A reader that does not keep up is dropped rather than buffered for without limit.
   * @param {WebSocket} ws
   * @param {ServerFrame} frame
   */
  function send(ws, frame) {
    if (ws.readyState !== ws.OPEN) return;
    ws.send(JSON.stringify(frame));
    if (ws.bufferedAmount > limits.maxBufferedBytes) ws.terminate();
  }

  /**
   * @param {Connection} connection
   * @param {import('./domain.js').SessionEndCause} cause
   */
  const endSession = (connection, cause) => { for (const domain of domains) domain.sessionEnded?.(connection, cause); };

  /**
   * @param {WebSocket} ws
   * @param {ClientFrame} frame
   * @returns {Connection | null}
   */
  function authenticate(ws, frame) {
    const token = typeof frame.token === 'string' ? frame.token : '';
    const user = store.userOfToken(token);
    if (!user) {
      send(ws, { type: 'error', message: 'Сессия недействительна. Войдите снова.' });
      dismiss(ws, 1008, 'invalid token');
      return null;
    }
    if (replacedTokens.has(token)) {
      dismiss(ws, DUPLICATE_CLOSE_CODE, 'signed in elsewhere');
      return null;
    }
    const newest = newestTokens.get(user.id);
    if (newest !== undefined && newest !== token) replacedTokens.add(newest);
    newestTokens.set(user.id, token);
    const device = /** @type {Device} */ (typeof frame.device === 'string' && DEVICES.has(frame.device) ? frame.device : 'unknown');
    const previous = sessions.get(user.id);
    /** @type {Connection} */
    const connection = { ws, userId: user.id, device, roomId: '', textRoomId: '' };
    sessions.set(user.id, connection);
    // What the older session's end tells the account reaches the new one, after its auth.ok.
    send(ws, { type: 'auth.ok' });
    if (previous) {
      endSession(previous, 'replaced');
      previous.ws.close(DUPLICATE_CLOSE_CODE, 'signed in elsewhere');
    } else {
      for (const domain of domains) domain.cameOnline?.(user);
    }
    for (const domain of domains) domain.sessionStarted?.(connection);
    return connection;
  }

  /**
   * @param {WebSocket} ws
   * @param {string} address
   */
  function accept(ws, address) {
    open += 1;
    perAddress.set(address, (perAddress.get(address) ?? 0) + 1);
    /** @type {Connection | null} */
    let connection = null;
    const budget = frameBudget(limits);
    const authTimer = setTimeout(() => dismiss(ws, 1008, 'authentication timeout'), limits.authTimeoutMs);
    ws.on('message', (data, isBinary) => {
      if (ws.readyState !== ws.OPEN) return;
      const spent = budget();
      if (spent === 'close') dismiss(ws, 1008, 'too many frames');
      if (spent !== 'take') return;
      const frame = parseFrame(data, isBinary);
      if (frame === null) {
        send(ws, { type: 'error', message: 'Некорректное сообщение' });
        return;
      }
      if (connection === null) {
        if (frame.type !== 'auth') send(ws, { type: 'error', message: 'Сначала требуется авторизация' });
        else {
          connection = authenticate(ws, frame);
          if (connection !== null) clearTimeout(authTimer);
        }
        return;
      }
      if (sessions.get(connection.userId) !== connection) return;
      handlers.get(frame.type)?.(connection, frame);
    });
    ws.on('close', () => {
      clearTimeout(authTimer);
      open -= 1;
      const left = (perAddress.get(address) ?? 1) - 1;
      if (left === 0) perAddress.delete(address);
      else perAddress.set(address, left);
      if (connection === null || sessions.get(connection.userId) !== connection) return;
      endSession(connection, 'closed');
      sessions.delete(connection.userId);
      const user = store.users.get(connection.userId);
      if (user) for (const domain of domains) domain.wentOffline?.(user);
    });
    ws.on('error', () => undefined);
  }

  return {
    push(userId, frame) {
      const connection = sessions.get(userId);
      if (connection) send(connection.ws, frame);
    },
    reply(connection, frame) { send(connection.ws, frame); },
    fail(connection, message) { send(connection.ws, { type: 'error', message }); },
    sessionOf: (userId) => sessions.get(userId),
    sessions: () => sessions.values(),
    install(domain) {
      domains.push(domain);
      for (const [type, handler] of Object.entries(domain.frames ?? {})) {
        if (handlers.has(type)) throw new Error(`frame type handled twice: ${type}`);
        handlers.set(type, handler);
      }
    },
    upgrade(req, socket, head) {
      let path = '';
      try {
        path = new URL(req.url ?? '', 'http://x').pathname;
      } catch {
        // Refused below.
      }
      if (path !== '/ws' || !hostAllowed(req.headers.host) || !originAllowed(req.headers.origin, req.headers.host)) {
        socket.write('HTTP/1.1 403 Forbidden\r\nConnection: close\r\n\r\n');
        socket.destroy();
        return;
      }
      const address = req.socket.remoteAddress ?? '';
      wss.handleUpgrade(req, socket, head, (ws) => {
        if (open >= limits.maxConnections || (perAddress.get(address) ?? 0) >= limits.maxConnectionsPerAddress) {
          ws.on('error', () => undefined);
          dismiss(ws, TOO_MANY_CONNECTIONS, 'too many connections');
        } else accept(ws, address);
      });
    },
    closeAll() {
      for (const connection of sessions.values()) endSession(connection, 'stopped');
      for (const ws of wss.clients) ws.terminate();
      sessions.clear();
    },
  };
}

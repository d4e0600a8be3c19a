// @ts-check
// The realtime WebSocket at /ws: which pages may connect, authentication as the first frame,
// one session per account, the dispatch of client frames to the domains, and pushes.
import { WebSocketServer } from 'ws';
import { APP_ORIGIN } from './router.js';

/** @import { IncomingMessage } from 'node:http' */
/** @import { Duplex } from 'node:stream' */
/** @import { WebSocket } from 'ws' */
/** @import { Domain } from './domain.js' */
/** @import { ClientFrame, Device, ServerFrame } from './protocol.js' */
/** @import { Store } from './store.js' */

export const DUPLICATE_CLOSE_CODE = 4001;
const MAX_FRAME_BYTES = 64 * 1024;
const DEVICES = new Set(['android', 'windows', 'linux', 'web']);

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
 * @param {ServerFrame} frame
 */
function send(ws, frame) {
  if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(frame));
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
 * @param {Store} store
 * @returns {Hub}
 */
export function createHub(store) {
  /** @type {Map<string, Connection>} user id -> the account's session */
  const sessions = new Map();
  /** @type {Map<string, FrameHandler>} */
  const handlers = new Map([['ping', (connection, frame) => {
    if (typeof frame.sent === 'number') send(connection.ws, { type: 'pong', sent: frame.sent });
  }]]);
  /** @type {Domain[]} */
  const domains = [];
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME_BYTES });

  /** @param {Connection} connection */
  const endSession = (connection) => { for (const domain of domains) domain.sessionEnded?.(connection); };

  /**
   * @param {WebSocket} ws
   * @param {ClientFrame} frame
   * @returns {Connection | null}
   */
  function authenticate(ws, frame) {
    const user = typeof frame.token === 'string' ? store.userOfToken(frame.token) : undefined;
    if (!user) {
      send(ws, { type: 'error', message: 'Сессия недействительна. Войдите снова.' });
      ws.close(1008, 'invalid token');
      return null;
    }
    const device = /** @type {Device} */ (typeof frame.device === 'string' && DEVICES.has(frame.device) ? frame.device : 'unknown');
    const previous = sessions.get(user.id);
    /** @type {Connection} */
    const connection = { ws, userId: user.id, device, roomId: '', textRoomId: '' };
    sessions.set(user.id, connection);
    if (previous) {
      endSession(previous);
      previous.ws.close(DUPLICATE_CLOSE_CODE, 'signed in elsewhere');
    }
    send(ws, { type: 'auth.ok' });
    if (!previous) for (const domain of domains) domain.cameOnline?.(user);
    return connection;
  }

  wss.on('connection', (/** @type {WebSocket} */ ws) => {
    /** @type {Connection | null} */
    let connection = null;
    ws.on('message', (data, isBinary) => {
      const frame = parseFrame(data, isBinary);
      if (frame === null) {
        send(ws, { type: 'error', message: 'Некорректное сообщение' });
        return;
      }
      if (connection === null) {
        if (frame.type === 'auth') connection = authenticate(ws, frame);
        else send(ws, { type: 'error', message: 'Сначала требуется авторизация' });
        return;
      }
      if (sessions.get(connection.userId) !== connection) return;
      handlers.get(frame.type)?.(connection, frame);
    });
    ws.on('close', () => {
      if (connection === null || sessions.get(connection.userId) !== connection) return;
      endSession(connection);
      sessions.delete(connection.userId);
      const user = store.users.get(connection.userId);
      if (user) for (const domain of domains) domain.wentOffline?.(user);
    });
    ws.on('error', () => undefined);
  });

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
      if (path !== '/ws' || !originAllowed(req.headers.origin, req.headers.host)) {
        socket.write('HTTP/1.1 403 Forbidden\r\nConnection: close\r\n\r\n');
        socket.destroy();
        return;
      }
      wss.handleUpgrade(req, socket, head, (ws) => wss.emit('connection', ws));
    },
    closeAll() {
      for (const connection of sessions.values()) endSession(connection);
      for (const ws of wss.clients) ws.terminate();
      sessions.clear();
    },
  };
}

// Development server for the Quorvane client: REST under /api/, the realtime WebSocket at /ws,
// and the built web client. Everything is kept in memory; a new process starts empty.
import { createServer } from 'node:http';
import { randomBytes, randomUUID, scrypt, timingSafeEqual } from 'node:crypto';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { WebSocketServer } from 'ws';

const scryptAsync = promisify(scrypt);

export const APP_ORIGIN = 'quorvane://localhost';
const DEFAULT_DIST = fileURLToPath(new URL('../web/dist', import.meta.url));
const MAX_BODY_BYTES = 256 * 1024;
const MAX_TEXT = 4000;
const HISTORY_SENT = 100;
const DUPLICATE_CLOSE_CODE = 4001;
const PRESENCE_MODES = new Set(['online', 'away', 'dnd', 'invisible']);

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml', '.ttf': 'font/ttf', '.woff2': 'font/woff2', '.wasm': 'application/wasm',
  '.json': 'application/json', '.png': 'image/png', '.onnx': 'application/octet-stream',
};

/** A refusal with an HTTP status and the text the client shows. */
class Refusal extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const refuse = (status, message) => { throw new Refusal(status, message); };

function isText(value, min, max) {
  return typeof value === 'string' && value.length >= min && value.length <= max;
}

// Names are shown everywhere and joined into texts: no control characters, no outer blanks.
function validName(value, min, max) {
  return isText(value, min, max) && value.trim() === value && !/[\u0000-\u001f\u007f]/.test(value);
}

function pairKey(a, b) {
  return a < b ? `${a}|${b}` : `${b}|${a}`;
}

async function hashPassword(password) {
  const salt = randomBytes(16);
  const hash = await scryptAsync(password, salt, 32);
  return `${salt.toString('hex')}:${hash.toString('hex')}`;
}

async function checkPassword(password, stored) {
  const [saltHex, hashHex] = stored.split(':');
  const expected = Buffer.from(hashHex, 'hex');
  const actual = await scryptAsync(password, Buffer.from(saltHex, 'hex'), expected.length);
  return timingSafeEqual(actual, expected);
}

// Compared against when the name is unknown, so both answers take the same time.
const UNKNOWN_USER_HASH = await hashPassword(randomBytes(16).toString('hex'));

/** The in-memory state of one server. */
class Store {
  users = new Map(); // id -> { id, username, passwordHash, avatar_version, mode, last_seen }
  byName = new Map(); // lower-case name -> id
  tokens = new Map(); // token -> user id
  contacts = new Map(); // pair key -> { a, b, status, requested_by }
  communities = new Map(); // id -> { id, name, owner_id, members: Map(user id -> role), invites: Set }
  rooms = new Map(); // id -> { id, name, kind, community_id }
  roomMessages = new Map(); // room id -> [ChatMessage]
  directs = new Map(); // pair key -> conversation id
  conversations = new Map(); // conversation id -> { id, members: [a, b], messages: [] }
}

export function createDevServer({ port = 8080, host = '127.0.0.1', dist = DEFAULT_DIST } = {}) {
  const store = new Store();
  const sockets = new Map(); // user id -> the authenticated connection
  const voiceRooms = new Map(); // room id -> Set of user ids
  const distRoot = resolve(dist);

  // ---- records -------------------------------------------------------------------------------

  const publicUser = (user) => ({ id: user.id, username: user.username, avatar_version: user.avatar_version });

  function presenceOf(user) {
    if (!sockets.has(user.id) || user.mode === 'invisible') return 'offline';
    return user.mode;
  }

  function contactsOf(userId) {
    const list = [];
    for (const entry of store.contacts.values()) {
      if (entry.a !== userId && entry.b !== userId) continue;
      const other = store.users.get(entry.a === userId ? entry.b : entry.a);
      list.push({
        ...publicUser(other), status: entry.status, requested_by: entry.requested_by,
        presence: entry.status === 'accepted' ? presenceOf(other) : 'offline',
        last_seen: entry.status === 'accepted' ? other.last_seen : undefined,
      });
    }
    return list;
  }

  function acceptedContactIds(userId) {
    const ids = [];
    for (const entry of store.contacts.values()) {
      if (entry.status !== 'accepted') continue;
      if (entry.a === userId) ids.push(entry.b);
      else if (entry.b === userId) ids.push(entry.a);
    }
    return ids;
  }

  function communityRecord(community, userId) {
    const role = community.members.get(userId);
    const full = role === 'owner' || role === 'admin';
    return {
      id: community.id, name: community.name, role,
      manage_channels: full, invite_members: full, kick_members: full,
      rename_server: role === 'owner', manage_messages: full,
      notification_mode: 'mentions', muted: false,
    };
  }

  function bootstrapOf(user) {
    const communities = [...store.communities.values()].filter((c) => c.members.has(user.id));
    const ids = new Set(communities.map((c) => c.id));
    return {
      user: publicUser(user),
      iceServers: [],
      ownPresence: user.mode,
      contacts: contactsOf(user.id),
      rooms: [...store.rooms.values()].filter((room) => ids.has(room.community_id)),
      communities: communities.map((c) => communityRecord(c, user.id)),
      calls: [],
      activeCall: null,
    };
  }

  function canSeeRoom(userId, room) {
    return store.communities.get(room.community_id)?.members.has(userId) === true;
  }

  // ---- pushes --------------------------------------------------------------------------------

  function push(userId, message) {
    const connection = sockets.get(userId);
    if (connection && connection.ws.readyState === connection.ws.OPEN) connection.ws.send(JSON.stringify(message));
  }

  function pushPresence(user) {
    const message = { type: 'contact.presence', userId: user.id, presence: presenceOf(user), last_seen: user.last_seen };
    for (const id of acceptedContactIds(user.id)) push(id, message);
  }

  function pushWorkspaceChanged(community) {
    for (const id of community.members.keys()) push(id, { type: 'workspace.changed' });
  }

  function roomPeers(roomId) {
    return [...(voiceRooms.get(roomId) ?? [])].map((id) => {
      const user = store.users.get(id);
      return { id, username: user.username, device: sockets.get(id)?.device ?? 'unknown' };
    });
  }

  function leaveVoice(connection) {
    const roomId = connection.roomId;
    if (!roomId) return;
    connection.roomId = '';
    const members = voiceRooms.get(roomId);
    if (!members) return;
    members.delete(connection.userId);
    if (members.size === 0) voiceRooms.delete(roomId);
    const peers = roomPeers(roomId);
    for (const peer of peers) {
      push(peer.id, { type: 'room.peer_left', peerId: connection.userId });
      push(peer.id, { type: 'room.presence', peers });
    }
  }

  // ---- REST ----------------------------------------------------------------------------------

  function authorised(req) {
    const header = req.headers.authorization ?? '';
    const match = /^Bearer (\S+)$/.exec(header);
    const userId = match ? store.tokens.get(match[1]) : undefined;
    const user = userId ? store.users.get(userId) : undefined;
    if (!user) refuse(401, 'Требуется вход');
    return user;
  }

  function otherUser(me, userId) {
    if (typeof userId !== 'string') refuse(400, 'Не указан пользователь');
    const other = store.users.get(userId);
    if (!other) refuse(404, 'Пользователь не найден');
    if (other.id === me.id) refuse(400, 'Нельзя выбрать самого себя');
    return other;
  }

  function issueToken(user) {
    const token = randomBytes(32).toString('base64url');
    store.tokens.set(token, user.id);
    return { token };
  }

  function conversationOf(me, id) {
    const conversation = store.conversations.get(id);
    if (!conversation || !conversation.members.includes(me.id)) refuse(404, 'Диалог не найден');
    return conversation;
  }

  const routes = [
    ['POST', /^\/api\/auth\/register$/, async (_req, body) => {
      if (!validName(body.username, 3, 24)) refuse(400, 'Имя пользователя: от 3 до 24 символов');
      if (!isText(body.password, 10, 1024)) refuse(400, 'Пароль: не короче 10 символов');
      const key = body.username.toLowerCase();
      if (store.byName.has(key)) refuse(409, 'Имя пользователя уже занято');
      const passwordHash = await hashPassword(body.password);
      // Checked again: another registration of the name may have finished meanwhile.
      if (store.byName.has(key)) refuse(409, 'Имя пользователя уже занято');
      const user = { id: randomUUID(), username: body.username, passwordHash, avatar_version: '', mode: 'online', last_seen: new Date().toISOString() };
      store.users.set(user.id, user);
      store.byName.set(key, user.id);
      return issueToken(user);
    }, { open: true }],
    ['POST', /^\/api\/auth\/login$/, async (_req, body) => {
      if (!isText(body.username, 1, 64) || !isText(body.password, 1, 1024)) refuse(400, 'Укажите имя и пароль');
      const user = store.users.get(store.byName.get(body.username.toLowerCase()));
      const ok = await checkPassword(body.password, user?.passwordHash ?? UNKNOWN_USER_HASH);
      if (!user || !ok) refuse(401, 'Неверное имя пользователя или пароль');
      return issueToken(user);
    }, { open: true }],
    ['GET', /^\/api\/bootstrap$/, (_req, _body, me) => bootstrapOf(me)],
    ['POST', /^\/api\/presence$/, (_req, body, me) => {
      if (!PRESENCE_MODES.has(body.mode)) refuse(400, 'Неизвестный статус');
      me.mode = body.mode;
      pushPresence(me);
      return {};
    }],
    ['GET', /^\/api\/users$/, (req, _body, me) => {
      const q = (new URL(req.url, 'http://x').searchParams.get('q') ?? '').trim().toLowerCase();
      if (q === '' || q.length > 24) return { users: [] };
      const users = [...store.users.values()]
        .filter((user) => user.id !== me.id && user.username.toLowerCase().includes(q))
        .slice(0, 20)
        .map((user) => ({ id: user.id, username: user.username }));
      return { users };
    }],
    ['POST', /^\/api\/contacts\/request$/, (_req, body, me) => {
      const other = otherUser(me, body.userId);
      const key = pairKey(me.id, other.id);
      const entry = store.contacts.get(key);
      if (entry?.status === 'accepted') refuse(409, 'Вы уже друзья');
      if (entry?.requested_by === me.id) refuse(409, 'Заявка уже отправлена');
      if (entry) entry.status = 'accepted';
      else store.contacts.set(key, { a: me.id, b: other.id, status: 'pending', requested_by: me.id });
      push(me.id, { type: 'contacts.changed' });
      push(other.id, { type: 'contacts.changed' });
      return {};
    }],
    ['POST', /^\/api\/contacts\/accept$/, (_req, body, me) => {
      const other = otherUser(me, body.userId);
      const entry = store.contacts.get(pairKey(me.id, other.id));
      if (!entry || entry.status !== 'pending' || entry.requested_by === me.id) refuse(404, 'Заявка не найдена');
      entry.status = 'accepted';
      push(me.id, { type: 'contacts.changed' });
      push(other.id, { type: 'contacts.changed' });
      return {};
    }],
    ['POST', /^\/api\/contacts\/remove$/, (_req, body, me) => {
      const other = otherUser(me, body.userId);
      if (!store.contacts.delete(pairKey(me.id, other.id))) refuse(404, 'Контакт не найден');
      push(me.id, { type: 'contacts.changed' });
      push(other.id, { type: 'contacts.changed' });
      return {};
    }],
    ['GET', /^\/api\/direct\/([^/]+)\/messages$/, (_req, _body, me, [id]) => ({ messages: conversationOf(me, id).messages })],
    ['POST', /^\/api\/direct\/([^/]+)\/messages$/, (_req, body, me, [id]) => {
      const conversation = conversationOf(me, id);
      const text = typeof body.body === 'string' ? body.body.trim() : '';
      if (text === '' || text.length > MAX_TEXT) refuse(400, 'Сообщение пустое или слишком длинное');
      const message = {
        id: randomUUID(), user_id: me.id, username: me.username, body: text,
        created_at: new Date().toISOString(), call_id: conversation.id,
      };
      conversation.messages.push(message);
      for (const member of conversation.members) push(member, { type: 'direct.message', message });
      return { message };
    }],
    ['POST', /^\/api\/direct\/([^/]+)$/, (_req, _body, me, [userId]) => {
      const other = otherUser(me, userId);
      if (store.contacts.get(pairKey(me.id, other.id))?.status !== 'accepted') refuse(403, 'Диалог доступен только друзьям');
      const key = pairKey(me.id, other.id);
      let id = store.directs.get(key);
      if (!id) {
        id = randomUUID();
        store.directs.set(key, id);
        store.conversations.set(id, { id, members: [me.id, other.id], messages: [] });
      }
      return { id };
    }],
    ['POST', /^\/api\/communities$/, (_req, body, me) => {
      const name = typeof body.name === 'string' ? body.name.trim() : '';
      if (!validName(name, 1, 48)) refuse(400, 'Название: от 1 до 48 символов');
      const community = { id: randomUUID(), name, owner_id: me.id, members: new Map([[me.id, 'owner']]), invites: new Set() };
      store.communities.set(community.id, community);
      for (const [roomName, kind] of [['общий', 'text'], ['Голосовой', 'voice']]) {
        const room = { id: randomUUID(), name: roomName, kind, community_id: community.id };
        store.rooms.set(room.id, room);
      }
      pushWorkspaceChanged(community);
      return { id: community.id };
    }],
    ['POST', /^\/api\/communities\/([^/]+)\/invite$/, (_req, _body, me, [id]) => {
      const community = store.communities.get(id);
      if (!community || !community.members.has(me.id)) refuse(404, 'Сервер не найден');
      if (!communityRecord(community, me.id).invite_members) refuse(403, 'Нет права приглашать');
      const code = randomBytes(6).toString('base64url');
      community.invites.add(code);
      return { code };
    }],
    ['POST', /^\/api\/communities\/join$/, (_req, body, me) => {
      const code = typeof body.code === 'string' ? body.code.trim() : '';
      const community = [...store.communities.values()].find((c) => c.invites.has(code));
      if (code === '' || !community) refuse(404, 'Приглашение не найдено');
      if (!community.members.has(me.id)) community.members.set(me.id, 'member');
      pushWorkspaceChanged(community);
      return { id: community.id };
    }],
  ];

  async function readBody(req) {
    const chunks = [];
    let size = 0;
    for await (const chunk of req) {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) refuse(413, 'Запрос слишком большой');
      chunks.push(chunk);
    }
    if (size === 0) refuse(400, 'Пустой запрос');
    if (!(req.headers['content-type'] ?? '').startsWith('application/json')) refuse(415, 'Ожидается JSON');
    let body;
    try {
      body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
    } catch {
      refuse(400, 'Некорректный JSON');
    }
    if (body === null || typeof body !== 'object' || Array.isArray(body)) refuse(400, 'Ожидается объект JSON');
    return body;
  }

  function sendJson(res, status, value) {
    res.writeHead(status, { 'content-type': 'application/json; charset=utf-8', 'cache-control': 'no-store' });
    res.end(JSON.stringify(value));
  }

  async function handleApi(req, res, path) {
    const route = routes.find(([method, pattern]) => method === req.method && pattern.test(path));
    if (!route) {
      const known = routes.some(([, pattern]) => pattern.test(path));
      sendJson(res, known ? 405 : 404, { error: known ? 'Метод не поддерживается' : 'Не найдено' });
      return;
    }
    const [method, pattern, handler, options = {}] = route;
    try {
      let params;
      try {
        params = pattern.exec(path).slice(1).map(decodeURIComponent);
      } catch {
        refuse(400, 'Некорректный путь');
      }
      const me = options.open ? null : authorised(req);
      const body = method === 'POST' ? await readBody(req) : {};
      sendJson(res, 200, await handler(req, body, me, params));
    } catch (failure) {
      if (failure instanceof Refusal) sendJson(res, failure.status, { error: failure.message });
      else {
        console.error('devserver: request failed:', failure);
        sendJson(res, 500, { error: 'Внутренняя ошибка сервера' });
      }
    }
  }

  async function serveFile(res, path) {
    let file = resolve(distRoot, `.${path}`);
    if (file !== distRoot && !file.startsWith(distRoot + sep)) file = join(distRoot, 'index.html');
    try {
      if (!(await stat(file)).isFile()) file = join(distRoot, 'index.html');
    } catch {
      file = join(distRoot, 'index.html');
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404, { 'content-type': 'text/plain; charset=utf-8' });
      res.end('web/dist is not built');
    }
  }

  const httpServer = createServer((req, res) => {
    const origin = req.headers.origin;
    if (origin === APP_ORIGIN) {
      res.setHeader('access-control-allow-origin', APP_ORIGIN);
      res.setHeader('vary', 'Origin');
    }
    let path;
    try {
      path = new URL(req.url, 'http://x').pathname;
    } catch {
      sendJson(res, 400, { error: 'Некорректный путь' });
      return;
    }
    if (req.method === 'OPTIONS') {
      if (origin === APP_ORIGIN) {
        res.setHeader('access-control-allow-methods', 'GET, POST');
        res.setHeader('access-control-allow-headers', 'Authorization, Content-Type');
        res.setHeader('access-control-max-age', '600');
      }
      res.writeHead(204);
      res.end();
      return;
    }
    if (path.startsWith('/api/')) {
      void handleApi(req, res, path);
      return;
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      sendJson(res, 405, { error: 'Метод не поддерживается' });
      return;
    }
    void serveFile(res, path);
  });

  // ---- WebSocket -----------------------------------------------------------------------------

  // Same-origin pages, the application's own origin and clients without an origin may connect.
  function originAllowed(origin, hostHeader) {
    if (origin === undefined) return true;
    if (origin === APP_ORIGIN) return true;
    return origin === `http://${hostHeader}`;
  }

  const wss = new WebSocketServer({
    noServer: true,
    maxPayload: 64 * 1024,
  });

  httpServer.on('upgrade', (req, socket, head) => {
    let path = '';
    try {
      path = new URL(req.url, 'http://x').pathname;
    } catch {
      // Refused below.
    }
    if (path !== '/ws' || !originAllowed(req.headers.origin, req.headers.host)) {
      socket.write('HTTP/1.1 403 Forbidden\r\nConnection: close\r\n\r\n');
      socket.destroy();
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => wss.emit('connection', ws));
  });

  function wsError(ws, message) {
    if (ws.readyState === ws.OPEN) ws.send(JSON.stringify({ type: 'error', message }));
  }

  function authenticate(ws, message) {
    const userId = typeof message.token === 'string' ? store.tokens.get(message.token) : undefined;
    const user = userId ? store.users.get(userId) : undefined;
    if (!user) {
      wsError(ws, 'Сессия недействительна. Войдите снова.');
      ws.close(1008, 'invalid token');
      return null;
    }
    const device = ['android', 'windows', 'linux', 'web'].includes(message.device) ? message.device : 'unknown';
    const previous = sockets.get(user.id);
    const connection = { ws, userId: user.id, device, roomId: '', textRoomId: '' };
    sockets.set(user.id, connection);
    if (previous) {
      leaveVoice(previous);
      previous.ws.close(DUPLICATE_CLOSE_CODE, 'signed in elsewhere');
    }
    ws.send(JSON.stringify({ type: 'auth.ok' }));
    if (!previous) pushPresence(user);
    return connection;
  }

  function historyOf(roomId) {
    return (store.roomMessages.get(roomId) ?? []).slice(-HISTORY_SENT);
  }

  function visibleRoom(connection, roomId, kind) {
    const room = typeof roomId === 'string' ? store.rooms.get(roomId) : undefined;
    if (!room || room.kind !== kind || !canSeeRoom(connection.userId, room)) return null;
    return room;
  }

  function act(connection, message) {
    const { ws, userId } = connection;
    const user = store.users.get(userId);
    switch (message.type) {
      case 'ping':
        if (typeof message.sent === 'number') ws.send(JSON.stringify({ type: 'pong', sent: message.sent }));
        return;
      case 'room.join': {
        const room = visibleRoom(connection, message.roomId, 'voice');
        if (!room) { wsError(ws, 'Голосовой канал недоступен'); return; }
        if (connection.roomId !== room.id) {
          leaveVoice(connection);
          connection.roomId = room.id;
          if (!voiceRooms.has(room.id)) voiceRooms.set(room.id, new Set());
          voiceRooms.get(room.id).add(userId);
        }
        const peers = roomPeers(room.id);
        ws.send(JSON.stringify({ type: 'room.joined', roomId: room.id, peers: peers.filter((peer) => peer.id !== userId) }));
        const me = peers.find((peer) => peer.id === userId);
        for (const peer of peers) {
          if (peer.id !== userId) push(peer.id, { type: 'room.peer_joined', peer: me });
          push(peer.id, { type: 'room.presence', peers });
        }
        ws.send(JSON.stringify({ type: 'chat.history', roomId: room.id, messages: historyOf(room.id) }));
        return;
      }
      case 'room.leave':
        leaveVoice(connection);
        return;
      case 'text.subscribe': {
        const room = visibleRoom(connection, message.roomId, 'text');
        if (!room) { wsError(ws, 'Текстовый канал недоступен'); return; }
        connection.textRoomId = room.id;
        ws.send(JSON.stringify({ type: 'chat.history', roomId: room.id, messages: historyOf(room.id) }));
        return;
      }
      case 'text.unsubscribe':
        connection.textRoomId = '';
        return;
      case 'chat.send': {
        const roomId = message.roomId === undefined ? connection.roomId : message.roomId;
        const allowed = roomId !== '' && (roomId === connection.textRoomId || roomId === connection.roomId);
        const room = allowed ? store.rooms.get(roomId) : undefined;
        if (!room || !canSeeRoom(userId, room)) { wsError(ws, 'Канал недоступен'); return; }
        const body = typeof message.body === 'string' ? message.body.trim() : '';
        if (body === '' || body.length > MAX_TEXT) { wsError(ws, 'Сообщение пустое или слишком длинное'); return; }
        const chat = {
          id: randomUUID(), room_id: room.id, user_id: userId, username: user.username, body,
          created_at: new Date().toISOString(),
        };
        if (!store.roomMessages.has(room.id)) store.roomMessages.set(room.id, []);
        store.roomMessages.get(room.id).push(chat);
        for (const other of sockets.values()) {
          if (other.textRoomId === room.id || other.roomId === room.id) push(other.userId, { type: 'chat.message', message: chat });
        }
        return;
      }
      case 'rtc.signal': {
        const target = typeof message.to === 'string' ? sockets.get(message.to) : undefined;
        if (!target || connection.roomId === '' || target.roomId !== connection.roomId) return;
        push(target.userId, { type: 'rtc.signal', from: userId, data: message.data });
        return;
      }
      default:
        return;
    }
  }

  wss.on('connection', (ws) => {
    let connection = null;
    ws.on('message', (data, isBinary) => {
      let message;
      try {
        message = isBinary ? null : JSON.parse(data.toString('utf8'));
      } catch {
        message = null;
      }
      if (message === null || typeof message !== 'object' || typeof message.type !== 'string') {
        wsError(ws, 'Некорректное сообщение');
        return;
      }
      if (connection === null) {
        if (message.type === 'auth') connection = authenticate(ws, message);
        else wsError(ws, 'Сначала требуется авторизация');
        return;
      }
      if (sockets.get(connection.userId) !== connection) return;
      act(connection, message);
    });
    ws.on('close', () => {
      if (connection === null || sockets.get(connection.userId) !== connection) return;
      leaveVoice(connection);
      sockets.delete(connection.userId);
      const user = store.users.get(connection.userId);
      user.last_seen = new Date().toISOString();
      pushPresence(user);
    });
    ws.on('error', () => undefined);
  });

  let listeningPort = port;
  return {
    store,
    get port() { return listeningPort; },
    get url() { return `http://${host}:${listeningPort}`; },
    listen() {
      return new Promise((resolveListen, reject) => {
        httpServer.once('error', reject);
        httpServer.listen(listeningPort, host, () => {
          httpServer.off('error', reject);
          listeningPort = httpServer.address().port;
          resolveListen(this);
        });
      });
    },
    /** Stops listening and drops every connection; the in-memory state is kept. */
    close() {
      for (const connection of sockets.values()) leaveVoice(connection);
      for (const ws of wss.clients) ws.terminate();
      sockets.clear();
      voiceRooms.clear();
      return new Promise((resolveClose) => {
        httpServer.close(() => resolveClose());
        httpServer.closeAllConnections();
      });
    },
  };
}

function parseArgs(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '--port') options.port = Number(argv[++i]);
    else if (arg === '--dist') options.dist = argv[++i];
    else throw new Error(`unknown argument: ${arg}`);
  }
  if (options.port !== undefined && (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535)) {
    throw new Error('--port needs a port number');
  }
  return options;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (failure) {
    console.error(`devserver: ${failure.message}`);
    process.exit(2);
  }
  const server = createDevServer(options);
  server.listen().then(() => {
    console.log(`devserver: listening on ${server.url}`);
  }, (failure) => {
    console.error(`devserver: cannot listen: ${failure.message}`);
    process.exit(1);
  });
  const stop = () => { void server.close().then(() => process.exit(0)); };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

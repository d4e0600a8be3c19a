// @ts-check
// The HTTP side: CORS for the application origin, the REST routes under /api/ with their
// shared refusals and body limit, and the built client for every other path.
import { Refusal, refuse } from './refusal.js';

/** @import { IncomingMessage, ServerResponse } from 'node:http' */
/** @import { Duplex } from 'node:stream' */
/** @import { Store, User } from './store.js' */

export const APP_ORIGIN = 'quorvane://localhost';
const MAX_BODY_BYTES = 256 * 1024;
// application/json, with parameters or without; not application/jsonx or application/json-seq.
const JSON_TYPE = /^application\/json\s*(;|$)/i;

/**
 * @typedef {Record<string, unknown>} Body
 * @typedef {{ body: Body, params: string[], url: URL }} OpenRequest
 * @typedef {OpenRequest & { me: User }} UserRequest
 * @typedef {object | Promise<object>} Answer
 */

/** @typedef {{ type: string, bytes: Buffer }} BytesAnswer */
/** @type {WeakSet<BytesAnswer>} */
const bytesAnswers = new WeakSet();

/**
 * An answer sent as bytes of a media type, never stored by the client, instead of JSON.
 * @param {string} type
 * @param {Buffer} bytes
 * @returns {BytesAnswer}
 */
export function bytesAnswer(type, bytes) {
  const answer = { type, bytes };
  bytesAnswers.add(answer);
  return answer;
}

/**
 * A REST route. Routes that need no sign-in say `open: true`; every other one gets the
 * caller as `me`. POST bodies are JSON objects of at most `maxBodyBytes` (256 KiB unless the
 * route says more); GET handlers get an empty body.
 * @typedef {{ method: 'GET' | 'POST', path: RegExp, maxBodyBytes?: number, open: true, handle: (request: OpenRequest) => Answer }
 *   | { method: 'GET' | 'POST', path: RegExp, maxBodyBytes?: number, open?: false, handle: (request: UserRequest) => Answer }} Route
 */

/**
 * @param {IncomingMessage} req
 * @param {number} limit
 * @returns {Promise<Body>}
 */
async function readBody(req, limit) {
  /** @type {Buffer[]} */
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > limit) refuse(413, 'Запрос слишком большой');
    chunks.push(chunk);
  }
  if (size === 0) refuse(400, 'Пустой запрос');
  if (!JSON_TYPE.test(req.headers['content-type'] ?? '')) refuse(415, 'Ожидается JSON');
  /** @type {unknown} */
  let body;
  try {
    body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
  } catch {
    refuse(400, 'Некорректный JSON');
  }
  if (body === null || typeof body !== 'object' || Array.isArray(body)) refuse(400, 'Ожидается объект JSON');
  return /** @type {Body} */ (body);
}

/**
 * @param {ServerResponse} res
 * @param {number} status
 * @param {unknown} value
 */
export function sendJson(res, status, value) {
  res.writeHead(status, { 'content-type': 'application/json; charset=utf-8', 'cache-control': 'no-store' });
  res.end(JSON.stringify(value));
}

/**
 * @param {ServerResponse} res
 * @param {unknown} answer JSON, or a bytesAnswer
 */
function sendAnswer(res, answer) {
  const bytes = /** @type {BytesAnswer} */ (answer);
  if (answer === null || typeof answer !== 'object' || !bytesAnswers.has(bytes)) {
    sendJson(res, 200, answer);
    return;
  }
  res.writeHead(200, {
    'content-type': bytes.type, 'content-length': bytes.bytes.length, 'cache-control': 'no-store',
    'x-content-type-options': 'nosniff',
  });
  res.end(bytes.bytes);
}

/**
 * @param {Store} store
 * @param {IncomingMessage} req
 */
function authorised(store, req) {
  const match = /^Bearer (\S+)$/.exec(req.headers.authorization ?? '');
  const user = match?.[1] === undefined ? undefined : store.userOfToken(match[1]);
  if (!user) refuse(401, 'Требуется вход');
  return user;
}

/** @type {Record<string, [number, string, string]>} parser error code -> status, reason, text */
const CLIENT_ERRORS = {
  HPE_HEADER_OVERFLOW: [431, 'Request Header Fields Too Large', 'Запрос слишком длинный'],
  ERR_HTTP_REQUEST_TIMEOUT: [408, 'Request Timeout', 'Запрос не получен вовремя'],
};

/**
 * Answers a request the HTTP parser refused (an over-long request line or header, headers
 * not sent in time, bad syntax) with a status and a text, as every other refusal.
 * @param {Error & { code?: string }} error
 * @param {Duplex} socket
 */
export function answerClientError(error, socket) {
  // A peer that reset, or ended its side in the middle of a request, waits for no answer.
  if (!socket.writable || error.code === 'ECONNRESET' || error.code === 'HPE_INVALID_EOF_STATE') {
    socket.destroy();
    return;
  }
  const [status, reason, text] = CLIENT_ERRORS[error.code ?? ''] ?? [400, 'Bad Request', 'Некорректный запрос'];
  const body = JSON.stringify({ error: text });
  // Destroyed once written: a peer that never closes its side holds nothing.
  socket.end(`HTTP/1.1 ${status} ${reason}\r\nContent-Type: application/json; charset=utf-8\r\n`
    + `Connection: close\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`, () => socket.destroy());
}

/**
 * @param {object} parts
 * @param {Store} parts.store
 * @param {Route[]} parts.routes
 * @param {(res: ServerResponse, path: string) => Promise<void>} parts.serveFile
 * @param {(header: string | undefined) => boolean} parts.hostAllowed
 * @returns {(req: IncomingMessage, res: ServerResponse) => void}
 */
export function createRouter({ store, routes, serveFile, hostAllowed }) {
  /**
   * @param {IncomingMessage} req
   * @param {ServerResponse} res
   * @param {URL} url
   */
  async function handleApi(req, res, url) {
    const path = url.pathname;
    const route = routes.find(({ method, path: pattern }) => method === req.method && pattern.test(path));
    if (!route) {
      const known = routes.some(({ path: pattern }) => pattern.test(path));
      sendJson(res, known ? 405 : 404, { error: known ? 'Метод не поддерживается' : 'Не найдено' });
      return;
    }
    try {
      /** @type {string[]} */
      let params = [];
      try {
        params = (route.path.exec(path) ?? []).slice(1).map(decodeURIComponent);
      } catch {
        refuse(400, 'Некорректный путь');
      }
      // The caller is known before the body is read: a stranger learns nothing of its checks.
      const readFor = async () => (route.method === 'POST' ? readBody(req, route.maxBodyBytes ?? MAX_BODY_BYTES) : {});
      if (route.open) {
        sendAnswer(res, await route.handle({ body: await readFor(), params, url }));
      } else {
        const me = authorised(store, req);
        sendAnswer(res, await route.handle({ body: await readFor(), params, url, me }));
      }
    } catch (failure) {
      if (failure instanceof Refusal) {
        // The rest of an over-long body is never read, so the connection cannot carry another request.
        if (failure.status === 413) res.setHeader('connection', 'close');
        sendJson(res, failure.status, { error: failure.message });
      } else if (req.readableAborted) {
        // The client went away before its body was whole: nobody is left to answer.
        console.warn(`devserver: ${req.method} ${path} aborted by the client`);
        res.destroy();
      } else {
        console.error('devserver: request failed:', failure);
        sendJson(res, 500, { error: 'Внутренняя ошибка сервера' });
      }
    }
  }

  return (req, res) => {
    if (!hostAllowed(req.headers.host)) {
      sendJson(res, 421, { error: 'Неизвестный адрес сервера' });
      return;
    }
    const origin = req.headers.origin;
    if (origin === APP_ORIGIN) {
      res.setHeader('access-control-allow-origin', APP_ORIGIN);
      res.setHeader('vary', 'Origin');
    }
    let url;
    try {
      url = new URL(req.url ?? '', 'http://x');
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
    if (url.pathname.startsWith('/api/')) {
      void handleApi(req, res, url);
      return;
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      sendJson(res, 405, { error: 'Метод не поддерживается' });
      return;
    }
    void serveFile(res, url.pathname);
  };
}

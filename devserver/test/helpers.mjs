// Drives a development server from Node: REST calls, fresh accounts and realtime clients.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import WebSocket from 'ws';
import { createDevServer } from '../src/app.js';

// A stand-in for the built client, so the server's tests need no web build.
const dist = mkdtempSync(join(tmpdir(), 'quorvane-devserver-dist-'));
writeFileSync(join(dist, 'index.html'), '<!doctype html><title>Quorvane</title>');
process.on('exit', () => rmSync(dist, { recursive: true, force: true }));

/** Starts a server on a free port; `options` go to createDevServer. The reconnecting grace is short here. */
export async function startServer(options = {}) {
  const server = createDevServer({ port: 0, dist, reconnectGraceMs: 300, ...options });
  await server.listen();
  return server;
}

/**
 * One REST call; a body is sent as JSON unless it is a string.
 * @param {{ url: string }} server
 * @param {string} path
 * @param {{ token?: string, body?: unknown, method?: string, headers?: Record<string, string> }} [request]
 */
export async function call(server, path, { token, body, method, headers = {} } = {}) {
  /** @type {Record<string, string>} */
  const all = { ...headers };
  if (token) all.authorization = `Bearer ${token}`;
  if (body !== undefined && !all['content-type']) all['content-type'] = 'application/json';
  const response = await fetch(server.url + path, {
    method: method ?? (body === undefined ? 'GET' : 'POST'), headers: all,
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, headers: response.headers, json: text ? JSON.parse(text) : {} };
}

/** The signed-in user's bootstrap record. */
export async function bootstrap(server, who) {
  return (await call(server, '/api/bootstrap', { token: who.token })).json;
}

/** `a` asks `b` and `b` accepts: contacts of each other. */
export async function befriend(server, a, b) {
  await call(server, '/api/contacts/request', { token: a.token, body: { userId: b.id } });
  await call(server, '/api/contacts/accept', { token: b.token, body: { userId: a.id } });
}

let counter = 0;
/** A fresh account, under the `chosen` name or one of its own: `{ token, id, username }`. */
export async function account(server, chosen) {
  counter += 1;
  const username = chosen ?? `dev${counter}x${process.pid % 1000}`;
  const registered = await call(server, '/api/auth/register', { body: { username, password: 'password-123' } });
  if (registered.status !== 200) throw new Error(`registration answered ${registered.status}`);
  const me = await call(server, '/api/bootstrap', { token: registered.json.token });
  if (me.status !== 200) throw new Error(`bootstrap answered ${me.status}`);
  return { token: registered.json.token, id: me.json.user.id, username };
}

/** Opens /ws; `options` go to the ws client (origin, localAddress, headers). */
export function openSocket(server, options = {}) {
  return new WebSocket(`${server.url.replace('http', 'ws')}/ws`, options);
}

/** A realtime client that keeps every frame it received; `token` null leaves it unauthenticated. */
export async function client(server, token, device = 'web', options = {}) {
  const ws = openSocket(server, options);
  const frames = [];
  const waiters = [];
  ws.on('message', (data) => {
    const frame = JSON.parse(data.toString());
    frames.push(frame);
    for (const waiter of [...waiters]) waiter();
  });
  const closed = new Promise((resolve) => ws.on('close', (code) => resolve(code)));
  await new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); });
  /** @type {(type: string, match?: (frame: any) => boolean) => Promise<any>} */
  const next = (type, match = () => true) => new Promise((resolve) => {
    const check = () => {
      const index = frames.findIndex((f) => f.type === type && match(f));
      if (index < 0) return;
      waiters.splice(waiters.indexOf(check), 1);
      resolve(frames.splice(index, 1)[0]);
    };
    waiters.push(check);
    check();
  });
  const send = (message) => ws.send(JSON.stringify(message));
  if (token !== null) {
    send({ type: 'auth', token, device });
    await next('auth.ok');
  }
  return { ws, frames, next, send, closed };
}

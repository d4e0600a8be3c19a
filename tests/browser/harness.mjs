// @ts-check
// Shared pieces of the browser end-to-end tests: Debian's Chromium through playwright-core, a
// static server for the built web client, the development server with a client built for it,
// and REST requests to that server.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const repoRoot = fileURLToPath(new URL('../..', import.meta.url));
export const webDist = join(repoRoot, 'web', 'dist');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.svg': 'image/svg+xml', '.ttf': 'font/ttf', '.wasm': 'application/wasm', '.json': 'application/json',
  '.png': 'image/png',
};

/** Serves `root` on 127.0.0.1 at a free port; unknown paths fall back to index.html. */
export async function serveStatic(root = webDist) {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(/** @type {string} */ (req.url), 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    let file = join(root, path);
    let body;
    try { body = await readFile(file); } catch {
      file = join(root, 'index.html');
      body = await readFile(file);
    }
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    res.end(body);
  });
  await /** @type {Promise<void>} */ (new Promise((resolve) => server.listen(0, '127.0.0.1', resolve)));
  const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) };
}

/**
 * How long a step waits for its event (a locator, a page function, an action) unless it says
 * otherwise: sized for a busy 2-core machine, where a page's first render or a peer connection
 * can take many seconds. A test never asserts on it.
 */
export const EVENT_MS = 60_000;

/**
 * A figure against a baseline measured in the same run (the same step without the load under
 * test): null while `measured` stays within `allowanceMs` plus `factor` times the baseline, else
 * the three figures, so a failing row shows them. A busy machine slows both alike, so the bound
 * grows with it; strict figures belong in bench/.
 * @param {number} measured
 * @param {number} baseline
 * @param {number} allowanceMs
 * @param {number} [factor]
 */
export function beyondBaseline(measured, baseline, allowanceMs, factor = 4) {
  const bound = allowanceMs + factor * baseline;
  return measured <= bound ? null : { measured, baseline, bound };
}

/**
 * Launches headless Chromium with fake media devices; the caller closes it. Every context it
 * makes (also the one of `newPage`) waits EVENT_MS by default.
 * @param {string[]} [extraArgs]
 */
export async function launchBrowser(extraArgs = []) {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
      ...extraArgs,
    ],
  });
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    context.setDefaultTimeout(EVENT_MS);
    return context;
  };
  return browser;
}

/**
 * Polls `check` every 50 ms until it answers a truthy value, which it resolves with; fails
 * naming `what` after EVENT_MS.
 */
export async function until(check, what) {
  const end = Date.now() + EVENT_MS;
  for (;;) {
    const found = await check();
    if (found) return found;
    if (Date.now() > end) throw new Error(`never happened within ${EVENT_MS / 1000} s: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** A free TCP port on 127.0.0.1 (free when asked; the caller binds it soon after). */
export async function freePort() {
  const probe = createServer();
  await /** @type {Promise<void>} */ (new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve)));
  const { port } = /** @type {import('node:net').AddressInfo} */ (probe.address());
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

/**
 * Builds the web client into a temporary folder with `origin` compiled in as its server.
 * Resolves with the folder; the caller removes it.
 */
export async function buildWebFor(origin) {
  const { execFile } = await import('node:child_process');
  const outDir = await mkdtemp(join(tmpdir(), 'quorvane-web-'));
  try {
    // The web package's prebuild step makes the interface font that the bundle serves.
    await /** @type {Promise<void>} */ (new Promise((resolve, reject) => {
      execFile('npm', ['run', '--silent', 'prebuild'], { cwd: join(repoRoot, 'web') },
        (error, _stdout, stderr) => (error ? reject(new Error(`font build failed: ${stderr}`)) : resolve()));
    }));
    await /** @type {Promise<void>} */ (new Promise((resolve, reject) => {
      execFile('npx', ['vite', 'build', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'error'], {
        cwd: join(repoRoot, 'web'),
        env: { ...process.env, QUORVANE_SERVER_ORIGIN: origin },
      }, (error, _stdout, stderr) => (error ? reject(new Error(`web build failed: ${stderr}`)) : resolve()));
    }));
    return outDir;
  } catch (error) {
    await rm(outDir, { recursive: true, force: true });
    throw error;
  }
}

// A test that does not time the ring gives a call ten minutes to be answered: on a busy 2-core
// machine the steps from placing a call to the callee's click took longer than the server's
// 30 s, and the call was missed under the click.
const UNTIMED_RING_MS = 600_000;

/**
 * Starts the development server in this process on `port` (0: a free one), serving `dist`;
 * `reconnectGraceMs` shortens how long a dropped account shows as reconnecting, `ringMs` how
 * long a call rings unanswered (ten minutes unless a test times it).
 * The returned server has `url`, `port`, `close()` (drops every connection, keeps the
 * accounts) and `listen()` (listens again on the same port).
 * @param {{ port?: number, dist?: string, reconnectGraceMs?: number, ringMs?: number }} [options]
 */
export async function startDevServer({ port = 0, dist = webDist, reconnectGraceMs, ringMs = UNTIMED_RING_MS } = {}) {
  const { createDevServer } = await import('../../devserver/src/app.js');
  const server = createDevServer({ port, dist, reconnectGraceMs, ringMs });
  await server.listen();
  return server;
}

/**
 * In a network namespace of its own (tests/host/isolated.sh) the port of the origin compiled into
 * web/dist is free: there the build's own client serves, built once for the whole run.
 */
function builtClientPort() {
  const origin = process.env.QUORVANE_ISOLATED === '1' && process.env.QUORVANE_SERVER_ORIGIN;
  if (!origin) return null;
  const url = new URL(origin);
  return url.protocol === 'http:' && url.hostname === '127.0.0.1' ? Number(url.port || 80) : null;
}

/**
 * A development server serving a folder built for its origin (by default the web client;
 * `build(origin)` makes another one), and Chromium launched with `browserArgs`. `server` holds
 * the server's own options. The default client is web/dist at its compiled-in port where that
 * port is this run's own (builtClientPort), else one built for a free port. `close()` ends the
 * browser and the server and removes a folder built here; when a step fails, what had started
 * is ended before the failure is thrown.
 * @param {{ browserArgs?: string[], server?: { reconnectGraceMs?: number, ringMs?: number },
 *   build?: (origin: string) => Promise<string> }} [options]
 */
export async function startClientSite({ browserArgs = [], server: serverOptions = {}, build = buildWebFor } = {}) {
  const builtPort = build === buildWebFor ? builtClientPort() : null;
  const port = builtPort ?? await freePort();
  const dist = builtPort ? webDist : await build(`http://127.0.0.1:${port}`);
  let server;
  let browser;
  const close = async () => {
    try {
      await browser?.close();
      await server?.close();
    } finally {
      if (!builtPort) await rm(dist, { recursive: true, force: true });
    }
  };
  try {
    server = await startDevServer({ ...serverOptions, port, dist });
    browser = await launchBrowser(browserArgs);
  } catch (error) {
    await close();
    throw error;
  }
  return { server, browser, dist, close };
}

/**
 * Opens the client at `url` and signs in with the sign-in card, as a user does (fillSignIn's `register` too).
 * @param {import('playwright-core').Page} page
 * @param {string} url
 * @param {string} username
 * @param {string} password
 * @param {{ register?: boolean }} [options]
 */
export async function signInPage(page, url, username, password, options) {
  await page.goto(url);
  await fillSignIn(page, username, password, options);
}

/**
 * Signs in with the sign-in card the page shows, or with `register` creates the account there,
 * and waits for the main page.
 * @param {import('playwright-core').Page} page
 * @param {string} username
 * @param {string} password
 * @param {{ register?: boolean }} [options]
 */
export async function fillSignIn(page, username, password, { register = false } = {}) {
  if (register) await page.getByRole('button', { name: 'Нет аккаунта? Зарегистрироваться' }).click();
  await page.getByLabel('Имя пользователя').fill(username);
  await page.getByLabel('Пароль').fill(password);
  await page.getByRole('button', { name: register ? 'Создать аккаунт' : 'Войти' }).click();
  await page.locator('.app').waitFor();
}

/**
 * One REST request: GET without a body, POST with `body` as JSON; a bearer header when a
 * token is given. Answers the status and the parsed answer.
 */
export async function requestJson(origin, path, token, body) {
  /** @type {Record<string, string>} */
  const headers = token ? { authorization: `Bearer ${token}` } : {};
  if (body !== undefined) headers['content-type'] = 'application/json';
  const response = await fetch(origin + path, {
    method: body === undefined ? 'GET' : 'POST', headers, body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, json: await response.json() };
}

/** `requestJson` for a request that must succeed: anything but 200 fails with the server's text. */
export async function requestOk(origin, path, token, body) {
  const { status, json } = await requestJson(origin, path, token, body);
  assert.equal(status, 200, `${path}: ${json.error}`);
  return json;
}

// @ts-check
// Accounts of the real host against the development server: a program whose sign-in another
// device replaced starts again at the sign-in card with the notice and signs in anew, and two
// programs of two homes on one session bus and keyring are two accounts, neither cutting the
// other off, also when one starts with a token an older build kept for every home.
import { after, afterEach, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import WebSocket from 'ws';
import * as h from './harness.mjs';

const run = promisify(execFile);
const DUPLICATE = 'Аккаунт открыт на другом устройстве. Войдите снова.';
const PASSWORD = 'host-password-1';

let desktop;
let server;
/** @type {(() => Promise<unknown> | unknown)[]} */
let stops = [];

before(async () => {
  desktop = await h.desktopWithServer();
  ({ server } = desktop);
});

after(async () => {
  await desktop?.stop();
});

// What a test started ends after it, newest first, also when it failed part-way.
afterEach(async () => {
  for (const stop of stops.reverse()) await stop();
  stops = [];
});

let counter = 0;
const newName = () => `acc${process.pid % 1000}x${(counter += 1)}`;

/** @param {h.HostPage} page */
const shows = (page, selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)}) !== null`);
/** @param {h.HostPage} page */
const textOf = (page, selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)})?.textContent.trim() ?? ''`);
/** @param {h.HostPage} page */
const status = (page) => textOf(page, '.sidebar .connection');
/** @param {h.HostPage} page */
const readToken = (page) => page.evaluate(`window.quorvaneHost.invoke('session_token_read')`);
/** @param {h.HostPage} page */
const waitStatus = (page, text, what) => h.waitFor(async () => (await status(page)) === text, what);

/** The account a token belongs to on the server, by name. */
const ownerOf = (token) => server.store.users.get(server.store.tokens.get(token))?.username;

/**
 * Starts the program for `user` and answers its ready page; both end with the test.
 * @param {h.User} user
 */
async function start(user) {
  const host = await h.launch(user);
  stops.push(() => host.stop());
  const page = await h.readyPage(host);
  stops.push(() => page.close());
  return { host, page };
}

/**
 * Starts the program for `user`, registers `name` there and waits for the session online.
 * @param {h.User} user
 * @param {string} name
 */
async function signedUp(user, name) {
  const program = await start(user);
  await h.register(program.page, name);
  await waitStatus(program.page, 'В сети', `${name} online`);
  return program;
}

/** A program's end: its page first, then the program. */
async function quit({ host, page }) {
  page.close();
  await host.stop();
}

/**
 * A user of its own; with `bus` it shares that bus (and its keyring), otherwise it starts one
 * with an unlocked keyring in its home.
 * @param {string} [bus]
 */
async function newUser(bus) {
  const user = h.makeUser();
  stops.push(() => user.remove());
  if (bus) user.env.DBUS_SESSION_BUS_ADDRESS = bus;
  else {
    const started = await h.startBus(user.env);
    stops.push(() => started.stop());
  }
  return user;
}

/**
 * The keyring's entries on `bus` that hold a page token, by their key. secret-tool prints each
 * entry's secret on standard output and its attributes, in the same order, on standard error.
 * @param {string} bus
 */
async function storedTokens(bus) {
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus };
  const { stdout, stderr } = await run('secret-tool', ['search', '--all', '--unlock', 'xdg:schema', 'org.qt.keychain'], { env })
    .catch((failure) => ({ stdout: failure.stdout ?? '', stderr: failure.stderr ?? '' }));
  const secrets = [...stdout.matchAll(/^secret = (.*)$/gm)].map((match) => match[1]);
  /** @type {Record<string, string>[]} */
  const groups = [];
  for (const [, name, value] of stderr.matchAll(/^attribute\.(\S+) = (.*)$/gm)) {
    const group = groups.at(-1);
    if (!group || name in group) groups.push({ [name]: value }); else group[name] = value;
  }
  /** @type {Map<string, { secret: string, attributes: Record<string, string> }>} */
  const entries = new Map();
  groups.forEach((attributes, index) => {
    if (attributes.user?.startsWith('session-token')) entries.set(attributes.user, { secret: secrets[index] ?? '', attributes });
  });
  return entries;
}

test('a start whose sign-in another device replaced opens at the sign-in card with the notice, and signs in anew', async () => {
  const user = await newUser();
  const name = newName();
  let program = await signedUp(user, name);
  const first = await readToken(program.page);

  // Another device signs the account in: the page in use says so and does not come back.
  const { token } = await h.serverApi('/api/auth/login', null, { username: name, password: PASSWORD });
  const other = new WebSocket(`${server.url.replace('http', 'ws')}/ws`, { origin: server.url });
  const otherClosed = new Promise((resolve) => other.on('close', (code) => resolve(code)));
  stops.push(() => other.close());
  await new Promise((resolve, reject) => { other.once('open', resolve); other.once('error', reject); });
  other.send(JSON.stringify({ type: 'auth', token, device: 'web' }));
  await waitStatus(program.page, 'На другом устройстве', 'the replaced state of the page in use');
  await h.waitFor(async () => (await textOf(program.page, '.toast')) === DUPLICATE, 'the notice over the page in use');
  assert.equal(await shows(program.page, '.app'), true);
  await quit(program);

  // The next start finds the replaced token: the sign-in card, the notice, the token gone.
  program = await start(user);
  await h.waitFor(() => shows(program.page, '.login-card .login-notice'), 'the sign-in card with its notice');
  assert.equal(await textOf(program.page, '.login-card .login-notice'), DUPLICATE);
  assert.equal(await shows(program.page, '.app'), false);
  assert.equal(await readToken(program.page), null);

  await h.signIn(program.page, name);
  await waitStatus(program.page, 'В сети', 'the new sign-in online');
  assert.equal(await shows(program.page, '.login-notice'), false);
  const renewed = await readToken(program.page);
  assert.equal(typeof renewed, 'string');
  assert.notEqual(renewed, first);
  assert.equal(await otherClosed, 4001);
});

test('two programs of two homes on one bus and keyring are two accounts, through a restart of both', async () => {
  const alpha = await newUser();
  const bus = /** @type {string} */ (alpha.env.DBUS_SESSION_BUS_ADDRESS);
  const beta = await newUser(bus);
  const [alphaName, betaName] = [newName(), newName()];
  let one = await signedUp(alpha, alphaName);

  let two = await start(beta);
  await h.waitFor(() => shows(two.page, '.login-card'), 'the second program\'s sign-in card');
  assert.equal(await readToken(two.page), null);
  await h.register(two.page, betaName);
  await waitStatus(two.page, 'В сети', 'the second program online');
  assert.equal(await status(one.page), 'В сети');

  await quit(two);
  await quit(one);
  assert.equal((await storedTokens(bus)).size, 2, 'one token per data folder');
  one = await start(alpha);
  two = await start(beta);
  for (const { program, name } of [{ program: one, name: alphaName }, { program: two, name: betaName }]) {
    await h.waitFor(() => shows(program.page, '.app'), `${name}'s main page without a sign-in`);
    await waitStatus(program.page, 'В сети', `${name} online after the restart`);
    assert.equal(ownerOf(await readToken(program.page)), name);
  }
  // A replacement would close the other's session at once.
  await h.sleep(2_000);
  assert.deepEqual([await status(one.page), await status(two.page)], ['В сети', 'В сети']);
});

test('the token an older build kept for every home goes to the first home that starts, once', async () => {
  const alpha = await newUser();
  const bus = /** @type {string} */ (alpha.env.DBUS_SESSION_BUS_ADDRESS);
  const name = newName();
  await quit(await signedUp(alpha, name));

  // The token moves to the one key an older build used for every home.
  const stored = [...await storedTokens(bus)];
  assert.equal(stored.length, 1);
  const [key, entry] = /** @type {[string, { secret: string, attributes: Record<string, string> }]} */ (stored[0]);
  assert.match(key, /^session-token:\//);
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus };
  const attributes = Object.entries({ ...entry.attributes, user: 'session-token', 'xdg:schema': 'org.qt.keychain' }).flat();
  const storing = run('secret-tool', ['store', '--label=Quorvane', ...attributes], { env });
  storing.child.stdin?.end(entry.secret);
  await storing;
  await run('secret-tool', ['clear', 'user', key], { env });
  assert.deepEqual([...(await storedTokens(bus)).keys()], ['session-token']);

  const again = await start(alpha);
  await h.waitFor(() => shows(again.page, '.app'), 'the main page with the older key\'s token');
  await waitStatus(again.page, 'В сети', 'online with the older key\'s token');
  assert.equal(ownerOf(await readToken(again.page)), name);
  assert.deepEqual([...(await storedTokens(bus)).keys()], [key], 'the token under the home\'s own key alone');

  // Another home on the bus finds nothing of its own and no token for every home any more.
  const beta = await newUser(bus);
  const two = await start(beta);
  await h.waitFor(() => shows(two.page, '.login-card'), 'the other home\'s sign-in card');
  assert.equal(await readToken(two.page), null);
  await h.sleep(2_000);
  assert.equal(await status(again.page), 'В сети');
});

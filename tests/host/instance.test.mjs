// @ts-check
// A second launch hands over to the running instance and ends with code 0.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, chownSync, existsSync, mkdirSync, statSync } from 'node:fs';
import { createConnection } from 'node:net';
import { join } from 'node:path';
import * as h from './harness.mjs';

let stopDesktop;
before(async () => { stopDesktop = await h.startDesktop(); });
after(async () => { await stopDesktop?.(); });

test('a second launch shows the hidden or minimised window and exits 0 without a window or tray icon of its own', async () => {
  const user = h.makeUser();
  const first = await h.launch(user, ['--background']);
  try {
    await h.waitFor(() => h.trayIcon(), 'the tray icon');
    const page = await h.readyPage(first);
    

    const background = await h.launch(user, ['--background'], { debug: false });
    assert.equal((await background.exited).code, 0);
    await page.evaluate('window.quorvaneHost.invoke("platform_info")');
    assert.deepEqual(await h.visibleWindows(h.title), [], '--background changes nothing');

    const second = await h.launch(user, ['some', 'file'], { debug: false });
    assert.equal((await second.exited).code, 0);
    const id = await h.mainWindowShown();
    assert.equal((await h.trayIcons()).length, 1, 'no tray icon of its own');
    assert.equal((await h.windowsByTitle(h.title)).length, 1, 'no window of its own');

    await h.xdotool('windowminimize', '--sync', id);
    await h.waitFor(async () => (await h.visibleWindows(h.title)).length === 0, 'the window to minimise');
    const third = await h.launch(user, [], { debug: false });
    assert.equal((await third.exited).code, 0);
    await h.mainWindowShown();
    page.close();
  } finally {
    await first.stop();
    user.remove();
  }
});

test('of two launches at the same moment one serves and the other hands over', async () => {
  const user = h.makeUser();
  const launches = await Promise.all([h.launch(user, ['--background'], { debug: false }),
    h.launch(user, ['--background'], { debug: false })]);
  try {
    const first = await Promise.race(launches.map((l, i) => l.exited.then((r) => ({ i, code: r.code }))));
    assert.equal(first.code, 0);
    await h.waitFor(async () => (await h.trayIcons()).length === 1, 'the one tray icon');
    assert.equal(/** @type {h.Host} */ (launches[1 - first.i]).child.exitCode, null, 'the other keeps running');
  } finally {
    await Promise.all(launches.map((l) => l.stop()));
    user.remove();
  }
});

/** Connects to `path` and sends nothing; resolves with a record of when it opened and closed. */
function silentConnection(path) {
  return new Promise((resolve, reject) => {
    const socket = createConnection(path);
    const time = { opened: 0, closed: 0 };
    socket.once('connect', () => {
      time.opened = Date.now();
      socket.on('close', () => { time.closed = Date.now(); });
      resolve(time);
    });
    socket.once('error', (error) => {
      // A full listen queue answers EAGAIN at once; a peer that floods just tries again.
      if (/** @type {NodeJS.ErrnoException} */ (error).code === 'EAGAIN' && !time.opened) setTimeout(() => silentConnection(path).then(resolve, reject), 10);
      else if (!time.opened) reject(error);
    });
    socket.resume();
  });
}

async function silentConnections(path, count) {
  const times = [];
  for (let i = 0; i < count; i += 1) times.push(await silentConnection(path));
  return times;
}

test('silent connections to the instance socket are closed soon after the 5 s launch deadline, and a second launch is still handed over', async () => {
  const user = h.makeUser();
  const first = await h.launch(user, ['--background']);
  try {
    const page = await h.readyPage(first);
    const times = await silentConnections(join(user.env.XDG_RUNTIME_DIR, 'dev.quorvane.client.sock'), 500);
    await h.waitFor(() => times.every((t) => t.closed > 0), () => `the host to close them (${times.filter((t) => t.closed).length} of 500)`, 20000);
    const longest = Math.max(...times.map((t) => t.closed - t.opened));
    // The host's deadline is 5 s; a busy machine's main loop may fire it a few seconds late,
    // while a connection nobody ends is held as long as it stays open.
    assert.ok(longest < 10_000, `held for ${longest} ms`);
    assert.equal(await page.evaluate('typeof window.quorvaneHost'), 'object', 'the page still answers');

    const second = await h.launch(user, [], { debug: false });
    assert.equal((await second.exited).code, 0);
    await h.mainWindowShown();
    page.close();
  } finally {
    await first.stop();
    user.remove();
  }
});

test('without a private runtime folder the socket goes to a private folder in the user\'s cache, whoever took the shared name', async () => {
  const user = h.makeUser();
  // No runtime folder of the session, and another user's folder where /tmp would have held ours.
  user.env.XDG_RUNTIME_DIR = '';
  user.env.TMPDIR = join(user.home, 'shared-tmp');
  const taken = join(user.env.TMPDIR, `quorvane-${/** @type {() => number} */ (process.getuid)()}`);
  mkdirSync(taken, { recursive: true });
  chmodSync(taken, 0o755);
  chownSync(taken, 65534, 65534);
  const first = await h.launch(user, ['--background']);
  try {
    const page = await h.readyPage(first);
    const runtime = join(user.env.XDG_CACHE_HOME, 'dev.quorvane.client-runtime');
    assert.equal(statSync(runtime).mode & 0o777, 0o700);
    assert.ok(existsSync(join(runtime, 'dev.quorvane.client.sock')));
    const second = await h.launch(user, [], { debug: false });
    assert.equal((await second.exited).code, 0);
    await h.mainWindowShown();
    page.close();
  } finally {
    await first.stop();
    user.remove();
  }
});

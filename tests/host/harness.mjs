// @ts-check
// Shared pieces of the host end-to-end tests: the real executable under the test's X display
// and D-Bus session, a window manager and a system tray, X queries through the standard X
// tools, and the page driven over the DevTools protocol.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import WebSocket from 'ws';
import { productVersion } from '../../tools/version.mjs';
import { requestOk } from '../browser/harness.mjs';

const run = promisify(execFile);

/** The executable under test: the host tests run with QUORVANE_HOST_EXE set. */
export const hostExe = /** @type {string} */ (process.env.QUORVANE_HOST_EXE);
const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

const PROBE_HUNG = Symbol('the probe did not answer');

/**
 * Polls `probe` until it returns a truthy value; fails naming `what` (text or function) after
 * `limitMs`, also when a probe never answers (a page that stopped answering its tools). The
 * default is sized for a busy 2-core machine, where a host start or a page load takes long.
 * @template T
 * @param {() => T | Promise<T>} probe
 * @param {string | (() => string)} what
 * @param {number} [limitMs]
 * @returns {Promise<Exclude<T, false | null | undefined | 0 | ''>>}
 */
export async function waitFor(probe, what, limitMs = 120_000) {
  const end = Date.now() + limitMs;
  let last;
  for (;;) {
    let timer;
    // The last probe, started just before the end, gets time to answer too, so the report
    // says what it saw rather than that it hung.
    const hung = new Promise((resolve) => { timer = setTimeout(() => resolve(PROBE_HUNG), Math.max(0, end - Date.now()) + 15_000); });
    try {
      last = await Promise.race([probe(), hung]);
      if (last === PROBE_HUNG) last = 'the probe did not answer';
      else if (last) return /** @type {Exclude<T, false | null | undefined | 0 | ''>} */ (last);
    } catch (error) {
      last = error;
    } finally {
      clearTimeout(timer);
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${typeof what === 'function' ? what() : what} (last: ${last})`);
    }
    await new Promise((r) => setTimeout(r, 150));
  }
}

/** @type {(ms: number) => Promise<void>} */
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * waitFor for a long step that shows how far it got (bytes stored, frames decoded): polls
 * `probe` until it returns a truthy value for as long as `progress` keeps answering something
 * new, and fails naming `what` only when the step stood still for `stallMs` (`progress`
 * answered the same, compared as JSON, or a call did not answer). A machine so busy that the
 * step takes many times its usual time still passes while the step moves.
 * @template T
 * @param {() => T | Promise<T>} probe
 * @param {() => unknown} progress
 * @param {string} what
 * @param {number} [stallMs]
 * @returns {Promise<Exclude<T, false | null | undefined | 0 | ''>>}
 */
export async function waitWhileProgressing(probe, progress, what, stallMs = 120_000) {
  let movedAt = Date.now();
  let seen = '';
  const stalled = () => new Error(`stalled waiting for ${what}: no progress for ${stallMs / 1000} s (last: ${seen})`);
  /** A call that does not answer before the step's time is up counts as a stall. */
  /** @type {<V>(step: () => V | Promise<V>) => Promise<V>} */
  const answer = async (step) => {
    let timer;
    const hung = new Promise((_, reject) => { timer = setTimeout(() => reject(stalled()), Math.max(0, movedAt + stallMs - Date.now())); });
    try {
      return await Promise.race([step(), hung]);
    } finally {
      clearTimeout(timer);
    }
  };
  for (;;) {
    const done = await answer(probe);
    if (done) return /** @type {Exclude<T, false | null | undefined | 0 | ''>} */ (done);
    const now = JSON.stringify(await answer(progress));
    if (now !== seen) {
      seen = now;
      movedAt = Date.now();
    } else if (Date.now() - movedAt > stallMs) {
      throw stalled();
    }
    await sleep(250);
  }
}

/** @returns {Promise<number>} */
async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

/**
 * Ends a child and waits until it is gone, so the next test's desktop does not meet it.
 * @param {import('node:child_process').ChildProcess | undefined} child
 */
async function end(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill();
  await gone;
}

/** True when a window manager named `name` holds the screen. */
async function managedBy(name) {
  const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']);
  const id = /window id # (0x[0-9a-f]+)/.exec(stdout)?.[1];
  if (!id) return false;
  const { stdout: wm } = await run('xprop', ['-id', id, '_NET_WM_NAME']);
  return wm.includes(`"${name}"`);
}

/**
 * Starts the window manager and, unless `tray` is false, the system tray; both stop with the
 * returned function.
 * @param {{ tray?: boolean }} [options]
 */
export async function startDesktop({ tray = true } = {}) {
  if (!process.env.DISPLAY) throw new Error('the host tests run under xvfb-run');
  // Each may give up when it starts while the screen is still being taken over; start it
  // again until it is there.
  // The desktop's own home, so its programs write nothing into the real user's.
  const home = mkdtempSync(join(tmpdir(), 'quorvane-desktop-'));
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache'),
    XDG_DATA_HOME: join(home, 'data') };
  /** @type {import('node:child_process').ChildProcess} */
  let wm;
  const startWm = () => { wm = spawn('openbox', [], { env, stdio: 'ignore' }); };
  startWm();
  await waitFor(async () => {
    if (wm.exitCode !== null || wm.signalCode !== null) startWm();
    return managedBy('Openbox');
  }, 'the window manager');
  const stopTray = tray ? await startTray(env) : async () => {};
  return async () => {
    await stopTray();
    await end(wm);
    rmSync(home, { recursive: true, force: true });
  };
}

/**
 * Starts the system tray on the running desktop; it stops with the returned function.
 * @param {NodeJS.ProcessEnv} [env]
 */
export async function startTray(env = process.env) {
  /** @type {import('node:child_process').ChildProcessByStdio<null, null, import('node:stream').Readable>} */
  let tray;
  let said = '';
  const start = () => {
    tray = spawn('trayer', ['--widthtype', 'pixel', '--width', '120', '--heighttype', 'pixel', '--height', '32',
      '--edge', 'bottom', '--align', 'right'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    tray.stderr.on('data', (d) => { said += d; });
  };
  start();
  await waitFor(async () => {
    if (tray.exitCode !== null || tray.signalCode !== null) start();
    return (await xtree()).includes('("panel" "trayer")');
  }, () => `the system tray (${said.trim()})`);
  return () => end(tray);
}

/**
 * A D-Bus session bus of the caller's own that starts no service by itself (so no keyring
 * daemon of the real user's home is activated behind the test's back), optionally with an
 * unlocked keyring in `env`'s home (`keyring` true) or a Secret Service that never answers
 * (`keyring` "silent"). Sets env.DBUS_SESSION_BUS_ADDRESS; `stop` ends both.
 * @param {Record<string, string | undefined>} env
 * @param {{ keyring?: boolean | 'silent' }} [options]
 */
export async function startBus(env, { keyring = true } = {}) {
  const config = join(repoRoot, 'platform', 'testing', 'keyring_session.conf');
  const bus = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  env.DBUS_SESSION_BUS_ADDRESS = await /** @type {Promise<string>} */ (new Promise((resolve, reject) => {
    let text = '';
    bus.stdout.on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(/** @type {string} */ (text.split('\n')[0]).trim());
    });
    bus.once('exit', () => reject(new Error('dbus-daemon did not start')));
  }));
  const busEnv = { ...process.env, ...env };
  if (keyring === 'silent') {
    const silent = spawn(join(repoRoot, 'platform', 'testing', 'silent_secret_service.py'), [],
      { env: busEnv, stdio: ['ignore', 'pipe', 'ignore'] });
    await /** @type {Promise<void>} */ (new Promise((resolve, reject) => {
      silent.stdout.on('data', (d) => { if (String(d).includes('ready')) resolve(); });
      silent.once('exit', () => reject(new Error('the silent Secret Service did not start')));
    }));
    return { address: env.DBUS_SESSION_BUS_ADDRESS, stop: async () => { await end(silent); await end(bus); } };
  }
  if (keyring) {
    const unlock = spawn('gnome-keyring-daemon', ['--unlock', '--components=secrets'],
      { env: busEnv, stdio: ['pipe', 'ignore', 'ignore'] });
    unlock.stdin.end('test-password');
    await new Promise((resolve) => unlock.on('exit', resolve));
    // The daemon may take the name after the unlocking process has ended.
    await waitFor(async () => {
      const { stdout } = await run('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus',
        '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'], { env: busEnv });
      return stdout.includes('boolean true');
    }, 'the keyring on the bus');
  }
  // Ending the bus ends the keyring daemon that serves it.
  return { address: env.DBUS_SESSION_BUS_ADDRESS, stop: () => end(bus) };
}

/**
 * @typedef {{ HOME: string, XDG_CONFIG_HOME: string, XDG_CACHE_HOME: string, XDG_DATA_HOME: string,
 *   XDG_RUNTIME_DIR: string } & Record<string, string>} UserEnv
 * @typedef {{ home: string, env: UserEnv, remove: () => void }} User
 * @typedef {{ code: number | null, signal: NodeJS.Signals | null, stderr: string }} Exit
 */

/**
 * A fresh user: home, configuration, cache, data and a private runtime folder.
 * @returns {User}
 */
export function makeUser() {
  const home = mkdtempSync(join(tmpdir(), 'quorvane-host-'));
  const runtime = join(home, 'run');
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);
  return {
    home,
    env: {
      HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_DATA_HOME: join(home, 'data'),
      XDG_RUNTIME_DIR: runtime,
    },
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

/**
 * Starts the executable; `exited` resolves with its code and standard error.
 * @param {User} user
 * @param {string[]} [args]
 * @param {{ exe?: string, debug?: boolean, flags?: string[] }} [options]
 */
export async function launch(user, args = [], { exe = hostExe, debug = true, flags = [] } = {}) {
  const port = await freePort();
  /** @type {NodeJS.ProcessEnv} */
  const env = {
    ...process.env,
    ...user.env,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_CHROMIUM_FLAGS: ['--disable-gpu', ...flags].join(' '),
  };
  if (debug) env.QTWEBENGINE_REMOTE_DEBUGGING = `127.0.0.1:${port}`;
  else delete env.QTWEBENGINE_REMOTE_DEBUGGING;
  const child = spawn(exe, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  /** @type {Promise<Exit>} */
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, stderr })));
  return {
    child,
    port,
    exited,
    get stderr() { return stderr; },
    page: () => connectPage(port),
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      return exited;
    },
  };
}

/**
 * Connects to the application page over the DevTools protocol.
 * @param {number} port
 */
export async function connectPage(port) {
  const target = await waitFor(async () => {
    const response = await fetch(`http://127.0.0.1:${port}/json`);
    const list = await response.json();
    return list.find((t) => t.type === 'page' && t.url.startsWith('quorvane://localhost/'));
  }, 'the application page');
  const socket = new WebSocket(target.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
  let nextId = 1;
  const pending = new Map();
  const listeners = new Map();
  socket.on('message', (data) => {
    const message = JSON.parse(String(data));
    if (message.method) {
      for (const listener of listeners.get(message.method) ?? []) listener(message.params);
      return;
    }
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (message.error) call.reject(new Error(message.error.message)); else call.resolve(message.result);
  });
  // A program that ends or replaces itself answers nothing more: its calls fail, not hang.
  let closed = false;
  socket.on('close', () => {
    closed = true;
    for (const call of pending.values()) call.reject(new Error('the page\'s DevTools connection closed'));
    pending.clear();
  });
  /** @type {(method: string, params?: object) => Promise<any>} */
  const send = (method, params = {}) => new Promise((resolve, reject) => {
    if (closed) {
      reject(new Error('the page\'s DevTools connection closed'));
      return;
    }
    const id = nextId++;
    pending.set(id, { resolve, reject });
    socket.send(JSON.stringify({ id, method, params }));
  });
  return {
    url: target.url,
    /** Sends one DevTools protocol command and resolves with its result. */
    send,
    /** Evaluates an expression in the page, awaiting a promise; throws what the page threw. */
    /**
     * @param {string} expression
     * @returns {Promise<any>}
     */
    async evaluate(expression) {
      const result = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
      if (result.exceptionDetails) {
        const thrown = result.exceptionDetails.exception;
        throw Object.assign(new Error('page threw'), { value: thrown?.value ?? thrown?.description });
      }
      return result.result.value;
    },
    /** Sends one DevTools command as the browser's user would, past the page's own scripts. */
    command: send,
    /** Calls `listener` with the parameters of every DevTools event named `method`. */
    /**
     * @param {string} method
     * @param {(params: any) => void} listener
     */
    on(method, listener) {
      listeners.set(method, [...(listeners.get(method) ?? []), listener]);
    },
    close: () => socket.close(),
  };
}

/**
 * @typedef {Awaited<ReturnType<typeof launch>>} Host
 * @typedef {Awaited<ReturnType<typeof connectPage>>} HostPage
 */

/**
 * Keeps the page's console lines, uncaught exceptions and engine log entries (the ones logged
 * before this call too, which the engine replays); answers a function that gives them as text.
 * @param {HostPage} page
 */
export async function recordConsole(page) {
  /** @type {string[]} */
  const lines = [];
  /** @type {(arg: { value?: unknown, description?: string, type: string }) => string} */
  const text = (arg) => (arg.value !== undefined ? String(arg.value) : arg.description ?? arg.type);
  page.on('Runtime.consoleAPICalled', (e) => lines.push(`console.${e.type}: ${e.args.map(text).join(' ')}`));
  page.on('Runtime.exceptionThrown', (e) => lines.push(`uncaught: ${e.exceptionDetails.exception?.description ?? e.exceptionDetails.text}`));
  page.on('Log.entryAdded', (e) => lines.push(`${e.entry.source} ${e.entry.level}: ${e.entry.text} ${e.entry.url ?? ''}`));
  await page.send('Runtime.enable');
  await page.send('Log.enable');
  return () => lines.join('\n');
}

/**
 * waitFor for a host and its page, whose time-out report carries the page's console and the
 * host's standard error, so a wait that hangs says what the page and the host saw.
 * @param {Host} host
 * @param {HostPage} page
 * @returns {Promise<typeof waitFor>}
 */
export async function reportingWait(host, page) {
  const pageLog = await recordConsole(page);
  return async (probe, what, limitMs) => {
    try {
      return await waitFor(probe, what, limitMs);
    } catch (failure) {
      /** @type {Error} */ (failure).message += `\n--- page console ---\n${pageLog()}\n--- host standard error ---\n${host.stderr}`;
      throw failure;
    }
  };
}

export async function xtree() {
  const { stdout } = await run('xwininfo', ['-root', '-tree']);
  return stdout;
}

/** Ids of mapped windows whose title matches. */
export async function visibleWindows(name) {
  try {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', name]);
    return stdout.split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool exits 1 when nothing matches
  }
}

/** The top-level window of the program, mapped or not, by its exact title. */
export async function windowsByTitle(title) {
  const tree = await xtree();
  return tree.split('\n').filter((line) => line.includes(`"${title}"`)).map((line) => line.trim().split(' ')[0]);
}

/** @param {string} id */
export async function windowInfo(id) {
  const { stdout } = await run('xwininfo', ['-id', id]);
  /** @type {(label: string) => number} */
  const num = (label) => Number(/** @type {RegExpExecArray} */ (new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout))[1]);
  return { width: num('Width'), height: num('Height'), mapped: /Map State: IsViewable/.test(stdout) };
}

/** Ms from now until window `id` is no longer mapped (unmapped or gone), probed back to back. */
export async function msUntilUnmapped(id, limitMs = 30_000) {
  const from = Date.now();
  while (Date.now() - from < limitMs) {
    if (!(await windowInfo(id).then((info) => info.mapped, () => false))) return Date.now() - from;
  }
  throw new Error(`window ${id} still mapped ${limitMs} ms on`);
}

/** The windows the window manager lists for the task bar (_NET_CLIENT_LIST), as numbers. */
export async function taskList() {
  const { stdout } = await run('xprop', ['-root', '_NET_CLIENT_LIST']);
  return (stdout.match(/0x[0-9a-f]+/g) ?? []).map(Number);
}

export async function xprop(id, ...names) {
  const { stdout } = await run('xprop', ['-id', id, ...names]);
  return stdout;
}

/** Ids of the program's icons inside the tray's panel. */
export async function trayIcons(className = 'quorvane') {
  const lines = (await xtree()).split('\n');
  const panel = lines.findIndex((line) => line.includes('("panel" "trayer")'));
  if (panel < 0) return [];
  /** @type {(line: string) => number} */
  const depth = (line) => line.search(/\S/);
  const icons = [];
  for (let i = panel + 1; i < lines.length && depth(/** @type {string} */ (lines[i])) > depth(/** @type {string} */ (lines[panel])); i += 1) {
    const line = /** @type {string} */ (lines[i]);
    if (line.includes(`("${className}" `)) icons.push(line.trim().split(' ')[0]);
  }
  return icons;
}

/** The program's icon inside the tray's panel, or nothing. */
export async function trayIcon(className = 'quorvane') {
  return (await trayIcons(className))[0];
}

export async function xdotool(...args) {
  await run('xdotool', args.map(String));
}

/** The X pointer's place on the screen, [x, y]. */
export async function pointer() {
  const { stdout } = await run('xdotool', ['getmouselocation']);
  const [, x, y] = /** @type {RegExpExecArray} */ (/x:(\d+) y:(\d+)/.exec(stdout));
  return [Number(x), Number(y)];
}

/**
 * The screen's [width, height] in pixels.
 * @returns {Promise<[number, number]>}
 */
export async function screenSize() {
  const { stdout } = await run('xdotool', ['getdisplaygeometry']);
  return /** @type {[number, number]} */ (stdout.trim().split(/\s+/).map(Number));
}

/** Key presses, key releases and button presses that xev printed, in order. */
export function xevEvents(text) {
  const events = [];
  const pattern = /(KeyPress|KeyRelease|ButtonPress) event,[\s\S]*?(?:keycode (\d+) \(keysym 0x[0-9a-f]+, (\w+)\)|button (\d+))/g;
  for (const m of text.matchAll(pattern)) {
    if (m[1] === 'ButtonPress') events.push(`button ${m[4]}`);
    else events.push(`${m[1] === 'KeyPress' ? 'press' : 'release'} ${m[3]} ${m[2]}`);
  }
  return events;
}

/** The key codes of xevEvents' list that went down and did not come up again. */
export function keysLeftDown(events) {
  const down = new Set();
  for (const e of events.filter((x) => !x.startsWith('button'))) {
    const [kind, , code] = e.split(' ');
    if (kind === 'press') down.add(code); else down.delete(code);
  }
  return [...down];
}

/** Presses or releases a button over the middle of a window. */
export async function mouse(id, action, button) {
  const info = await windowInfo(id);
  await xdotool('mousemove', '--window', id, Math.floor(info.width / 2), Math.floor(info.height / 2));
  await xdotool(action, button);
}

/** Calls the host from the page; answers { resolved: value } or { rejected: error text }. */
export function settle(page, cmd, args = {}) {
  return page.evaluate(`window.quorvaneHost.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)}).then(
    (v) => ({ resolved: v }), (e) => ({ rejected: e }))`);
}

/**
 * Has the page call `platform_info` until `window.__calling.stop` is set: each time its loop
 * comes round (every `pauseMs`), one call unless `inFlight` are on their way, then the expression
 * `each`. A call unsettled for 2 s no longer counts as on its way (the host may never answer it),
 * so the calls go on. A loop that called again at each answer would keep the host's main thread
 * busy whatever its speed, and its DevTools answers would wait behind the calls on a busy machine.
 * `window.__calling` counts the calls made and settled and the rounds; `window.__call()` makes
 * one more.
 */
export function keepCalling(page, { inFlight = 4, pauseMs = 5, each = 'undefined' } = {}) {
  return page.evaluate(`(() => {
    const calling = window.__calling = { made: 0, settled: 0, rounds: 0, stop: false };
    const onTheirWay = new Map();
    let next = 0;
    const call = window.__call = () => {
      calling.made += 1;
      const id = next++;
      onTheirWay.set(id, performance.now());
      window.quorvaneHost.invoke('platform_info').catch(() => {}).finally(() => {
        calling.settled += 1;
        onTheirWay.delete(id);
      });
    };
    const again = () => {
      if (calling.stop) return;
      calling.rounds += 1;
      const now = performance.now();
      for (const [id, at] of onTheirWay) if (now - at > 2000) onTheirWay.delete(id);
      if (onTheirWay.size < ${inFlight}) call();
      ${each};
      setTimeout(again, ${pauseMs});
    };
    again();
    return true;
  })()`);
}

/**
 * With keepCalling's loop running: `burst` more calls, the page's own navigation to `address` in
 * the same task, and `burst` more every 5 ms for the next 50 ms, so calls are on their way as the
 * load starts and while it runs.
 */
export function navigateWhileCalling(page, address, burst = 20) {
  return page.evaluate(`(() => {
    const burst = () => { for (let i = 0; i < ${burst}; i += 1) window.__call(); };
    burst();
    location.href = ${JSON.stringify(address)};
    for (let k = 1; k <= 10; k += 1) setTimeout(burst, k * 5);
    return true;
  })()`);
}

/** Starts recording an event in the page under window.__events[name]. */
export async function recordEvent(page, name) {
  await page.evaluate(`(window.__events = window.__events || {}, window.__events[${JSON.stringify(name)}] = [],
    window.quorvaneHost.listen(${JSON.stringify(name)}, (p) => window.__events[${JSON.stringify(name)}].push(p)).then(() => true))`);
  return () => page.evaluate(`JSON.stringify(window.__events[${JSON.stringify(name)}])`).then(JSON.parse);
}

/** Ids of the program's mapped windows (window, tray icon, menus) by X class. */
export async function visibleOfClass(className = 'quorvane') {
  try {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--class', className]);
    return stdout.split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

/** Opens the tray menu with the right button and activates item `index` (0 first). */
export async function chooseTrayItem(icon, index) {
  const keys = Array.from({ length: index + 1 }, () => 'Down');
  const end = Date.now() + 120_000;
  for (;;) {
    const before = new Set(await visibleOfClass());
    await mouse(icon, 'click', 3);
    // A click a busy desktop lost opens nothing: it is given again.
    const menu = await waitFor(async () => (await visibleOfClass()).find((id) => !before.has(id)), 'the tray menu', 15_000)
      .catch((failure) => { if (Date.now() > end) throw failure; return null; });
    if (menu === null) continue;
    await xdotool('key', ...keys, 'Return');
    // Keys sent before a busy menu took the keyboard are lost and leave it open: close it and
    // choose again. A chosen item closes the menu.
    const closed = await waitFor(async () => !(await visibleOfClass()).includes(menu), 'the tray menu to close')
      .catch(() => false);
    if (closed) return;
    await xdotool('key', 'Escape');
    await waitFor(async () => !(await visibleOfClass()).includes(menu), 'the tray menu to close after Escape');
  }
}

/** The main window's id once it is mapped. */
export function mainWindowShown(windowTitle = title) {
  return waitFor(async () => (await visibleWindows(windowTitle))[0], 'the main window to show');
}

/** The product version, and the main window's title that shows it. */
export const version = productVersion();
export const title = `Quorvane — Test ${version}`;

/**
 * Every process now, read from /proc: its parent, start time (clock ticks after boot) and
 * command line.
 * @returns {Map<number, { parent: number, start: string, cmdline: string[] }>}
 */
function processTable() {
  const table = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmdline = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split(/[\0 ]/);
      table.set(Number(entry), { parent: Number(fields[1]), start: String(fields[19]), cmdline });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

/** Pids in `table` whose line of parents leads to `pid`. */
function below(table, pid) {
  return [...table.keys()].filter((p) => {
    for (let at = table.get(p)?.parent; at; at = table.get(at)?.parent) if (at === pid) return true;
    return false;
  });
}

/** Pids of the web engine's render processes below process `pid`, read from /proc. */
export function renderersOf(pid) {
  const table = processTable();
  return below(table, pid).filter((p) => table.get(p)?.cmdline.includes('--type=renderer'));
}

/**
 * The processes below process `pid` now, each named by its pid and start time, so a pid used
 * again later is not taken for the same process.
 * @param {number} pid
 */
export function processesBelow(pid) {
  const table = processTable();
  return below(table, pid).map((p) => ({ pid: p, start: table.get(p)?.start ?? '', cmdline: table.get(p)?.cmdline.join(' ') ?? '' }));
}

/**
 * Those of `processes` (from processesBelow) that still exist, zombies included.
 * @param {ReturnType<typeof processesBelow>} processes
 */
export function stillThere(processes) {
  const table = processTable();
  return processes.filter((p) => table.get(p.pid)?.start === p.start);
}

/**
 * The application page once its bridge answers: at a start, or again after the page was
 * replaced or its renderer ended. A DevTools target that gives no answer within 10 s (a page
 * already gone, or a connection whose calls stopped answering) is dropped and asked for anew, as
 * is one for which the expression `also` is not true (a page that went before).
 * @param {Host} host
 * @param {string} [also]
 */
export async function readyPage(host, also = 'true') {
  return waitFor(async () => {
    const page = await host.page();
    const answer = await Promise.race([page.evaluate(`typeof window.quorvaneHost === "object" && (${also})`), sleep(10_000)]);
    if (answer === true) return page;
    page.close();
    return false;
  }, 'the page to answer again');
}

/**
 * A desktop and the development server on the port compiled into the page, serving `dist`
 * (the built client when not given); `stop()` ends both.
 * @param {{ dist?: string }} [options]
 */
export async function desktopWithServer({ dist } = {}) {
  const { startDevServer } = await import('../browser/harness.mjs');
  const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
  const stopDesktop = await startDesktop();
  try {
    const server = await startDevServer({ port: Number(origin.port), dist });
    return { server, stop: async () => { await server.close(); await stopDesktop(); } };
  } catch (failure) {
    await stopDesktop();
    throw failure;
  }
}

/**
 * A signed-out host for a fresh user with a bus of its own, with an unlocked keyring unless
 * `keyring` is false, and its ready page.
 * `prepare(user)` may change the user's environment and answers the launch's { args, exe, flags }
 * (`flags` go to the host's Chromium).
 * `stop()` ends whatever was started, newest first; a set-up that fails part-way ends what it
 * began.
 * @typedef {{ args?: string[], exe?: string, flags?: string[] }} Launch
 * @param {(user: User) => Launch | Promise<Launch>} [prepare]
 * @param {{ keyring?: boolean | 'silent' }} [options]
 */
export async function userHost(prepare = () => ({}), { keyring = true } = {}) {
  /** @type {(() => unknown)[]} */
  const stops = [];
  const stop = async () => {
    for (const end of stops.reverse()) await end();
  };
  try {
    const user = makeUser();
    stops.push(() => user.remove());
    const bus = await startBus(user.env, { keyring });
    stops.push(() => bus.stop());
    const { args = [], exe, flags = [] } = await prepare(user);
    const host = await launch(user, args, exe ? { exe, flags } : { flags });
    stops.push(() => host.stop());
    const page = await readyPage(host);
    stops.push(() => page.close());
    return { user, bus, host, page, stop };
  } catch (failure) {
    await stop();
    throw failure;
  }
}

/**
 * A signed-out host against the development server serving `dist`, on a desktop of its own.
 * `flags` go to the host's Chromium before those that `prepare` answers, if it answers any;
 * `keyring` and `prepare` are userHost's.
 * @param {{ flags?: string[], keyring?: boolean | 'silent', dist?: string,
 *   prepare?: (user: User) => Launch | void | Promise<Launch | void> }} [options]
 */
export async function hostWithServer({ flags = [], keyring = true, dist, prepare = () => ({}) } = {}) {
  const desktop = await desktopWithServer({ dist });
  try {
    const started = await userHost(async (user) => {
      const answer = (await prepare(user)) ?? {};
      return { ...answer, flags: [...flags, ...(answer.flags ?? [])] };
    }, { keyring });
    return { ...started, server: desktop.server, stop: async () => { await started.stop(); await desktop.stop(); } };
  } catch (failure) {
    await desktop.stop();
    throw failure;
  }
}

/**
 * Tab, Enter or Escape (with Shift held when `shift`) pressed and released as the keyboard does
 * it, past the page's own scripts.
 * @param {HostPage} page
 * @param {'Tab' | 'Enter' | 'Escape'} key
 */
export async function pressKey(page, key, { shift = false } = {}) {
  const code = { Tab: 9, Enter: 13, Escape: 27 }[key];
  const down = {
    key, code: key, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code, modifiers: shift ? 8 : 0,
    ...(key === 'Enter' ? { text: '\r', unmodifiedText: '\r' } : {}),
  };
  await page.send('Input.dispatchKeyEvent', { type: key === 'Enter' ? 'keyDown' : 'rawKeyDown', ...down });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...down });
}

/** Fills a React-controlled input as the user's typing does. */
export function fillInput(page, selector, value) {
  return page.evaluate(`(() => {
    const input = document.querySelector(${JSON.stringify(selector)});
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, ${JSON.stringify(value)});
    input.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
}

/** Clicks the first element under `selector` whose text is `text`; false when there is none. */
export function clickText(page, selector, text) {
  return page.evaluate(`(() => {
    const element = [...document.querySelectorAll(${JSON.stringify(selector)})]
      .find((e) => e.textContent.trim() === ${JSON.stringify(text)});
    element?.click();
    return element !== undefined;
  })()`);
}

/**
 * From the sign-in screen, as `username` with the password 'host-password-1': registers a new
 * account, or signs an existing one in; waits for the main page.
 */
async function enter(page, username, { register }, wait) {
  await wait(() => page.evaluate('document.querySelector(".login-card") !== null'), 'the sign-in screen');
  if (register) await clickText(page, 'button', 'Нет аккаунта? Зарегистрироваться');
  await fillInput(page, '.login-card input[autocomplete="username"]', username);
  await fillInput(page, '.login-card input[type="password"]', 'host-password-1');
  await clickText(page, 'button', register ? 'Создать аккаунт' : 'Войти');
  await wait(() => page.evaluate('document.querySelector(".app") !== null'), 'the main page');
}

/** Registers a new account from the sign-in screen and waits for the main page. */
export function register(page, username, wait = waitFor) {
  return enter(page, username, { register: true }, wait);
}

/** Signs an existing account (password 'host-password-1') in from the sign-in screen and waits for the main page. */
export function signIn(page, username, wait = waitFor) {
  return enter(page, username, { register: false }, wait);
}

const serverOrigin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');

/** One request to the development server; anything but 200 fails the test with the server's text. */
export function serverApi(path, token, body) {
  return requestOk(serverOrigin.origin, path, token, body);
}

/** `asker` asks `answerer` to be friends and `answerer` accepts: each a `{ token }` of the development server. */
export async function befriend(asker, answerer) {
  const idOf = async (who) => (await serverApi('/api/bootstrap', who.token)).user.id;
  await serverApi('/api/contacts/request', asker.token, { userId: await idOf(answerer) });
  await serverApi('/api/contacts/accept', answerer.token, { userId: await idOf(asker) });
}

/**
 * A viewer's browser page `tab` (signed in as a friend of the host's account) calls the host's
 * account by name, the host answers and shares its whole screen.
 * @param {any} page the host's page
 * @param {import('playwright-core').Page} tab
 */
export async function shareScreenInCall(page, tab, sharerName) {
  const shows = (selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)}) !== null`);
  await tab.getByTitle('Друзья и звонки').click();
  await tab.locator('.sidebar .contact-row').getByLabel(`Открыть чат с ${sharerName}`).click({ button: 'right' });
  await tab.getByRole('menuitem', { name: 'Позвонить' }).click();
  await waitFor(() => shows('.incoming-call'), 'the offer in the host');
  await clickText(page, '.incoming-call button', 'Ответить');
  await waitFor(() => shows('.active-connection'), 'the call in the host');
  await waitFor(() => page.evaluate(`(() => {
    const button = [...document.querySelectorAll('button[title="Показать экран"]')].find((b) => !b.disabled);
    button?.click();
    return button !== undefined;
  })()`), 'the share button');
  await waitFor(() => clickText(page, 'button', 'Начать трансляцию'), 'the share dialog');
}

/** Fills the sign-in card's input under the label that starts with `label`, as typing does. */
export function fillLabelled(page, label, value) {
  return page.evaluate(`(() => {
    const input = [...document.querySelectorAll('.login-card label')]
      .find((l) => l.textContent.trim().startsWith(${JSON.stringify(label)})).querySelector('input');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, ${JSON.stringify(value)});
    input.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
}

/**
 * The RGBA bytes of what the window shows in a box of the page's viewport, row by row.
 * @returns {Promise<number[]>}
 */
export async function drawnPixels(page, { x, y, width, height }) {
  const { data } = await page.send('Page.captureScreenshot', { format: 'png', clip: { x, y, width, height, scale: 1 } });
  return page.evaluate(`(async () => {
    const bytes = Uint8Array.from(atob(${JSON.stringify(data)}), (char) => char.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = Object.assign(document.createElement('canvas'), { width: bitmap.width, height: bitmap.height });
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    return Array.from(context.getImageData(0, 0, bitmap.width, bitmap.height).data);
  })()`);
}

/**
 * The median brightness (0 to 255) of what the window shows in a box of the page's viewport;
 * NaN for an empty box, which no bound meets.
 * @returns {Promise<number>}
 */
export async function drawnBrightness(page, box) {
  const pixels = await drawnPixels(page, box);
  const levels = [];
  for (let at = 0; at < pixels.length; at += 4) {
    const [red = 0, green = 0, blue = 0] = pixels.slice(at, at + 3);
    levels.push(Math.round(0.2126 * red + 0.7152 * green + 0.0722 * blue));
  }
  levels.sort((a, b) => a - b);
  return levels[Math.floor(levels.length / 2)] ?? Number.NaN;
}

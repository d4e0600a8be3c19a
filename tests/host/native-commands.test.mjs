// @ts-check
// The native commands through the real executable: the page's calls move the real pointer,
// click, scroll and type into a test window (xev), write the ring file, and keep the session
// token in a real keyring on a private bus across runs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { readFileSync, readdirSync, lstatSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  chooseTrayItem, keysLeftDown, launch, mainWindowShown, makeUser, readyPage, pointer, screenSize, startBus, startDesktop, trayIcon,
  visibleWindows, title, waitFor, xdotool, xevEvents, xprop,
} from './harness.mjs';

const run = promisify(execFile);
const SESSION = '3f2a6c1e-9b7d-4e21-8c55-0a1b2c3d4e5f';
const NOT_ALLOWED = 'Управление не разрешено или срок истёк';

let stopDesktop;
before(async () => { stopDesktop = await startDesktop(); });
after(async () => { await stopDesktop?.(); });

/** Calls a native command from the page; answers { ok, value }. */
async function invoke(page, name, args = {}) {
  return page.evaluate(`window.quorvaneHost.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)})
    .then((value) => ({ ok: true, value }), (error) => ({ ok: false, value: error }))`);
}

async function startHost(user, bus, extraEnv = {}, args = ['--background']) {
  user.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  Object.assign(user.env, extraEnv);
  const host = await launch(user, args);
  try {
    // A DevTools connection whose calls stop answering is replaced by a fresh one.
    const page = await readyPage(host);
    await waitFor(() => page.evaluate('typeof window.quorvaneHost?.invoke === "function"'), 'the host bridge');
    return { host, page };
  } catch (failure) {
    // A host that never got ready would hold the desktop for the next tests.
    await host.stop();
    throw failure;
  }
}

async function stopHost({ host, page }) {
  page.close();
  return host.stop();
}

test('control commands move the real pointer, click, scroll and type into a window', async () => {
  const user = makeUser();
  const bus = await startBus(user.env, { keyring: false });
  const xev = spawn('xev', ['-name', 'quorvane-input-target', '-geometry', '400x300+200+150', '-event', 'keyboard', '-event', 'button'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  let xevText = '';
  xev.stdout.on('data', (d) => { xevText += d; });
  const session = await startHost(user, bus);
  try {
    const { page } = session;
    const [W, H] = await screenSize();
    const move = (x, y) => invoke(page, 'control_input', { session: SESSION, event: { kind: 'move', x, y } });

    assert.deepEqual(await move(0.5, 0.5), { ok: false, value: NOT_ALLOWED });
    assert.deepEqual(await invoke(page, 'control_grant', { session: SESSION }), { ok: true, value: null });
    for (const [x, y] of /** @type {[number, number][]} */ ([[0, 0], [1, 1], [0.25, 0.5]])) {
      assert.deepEqual(await move(x, y), { ok: true, value: null });
      assert.deepEqual(await pointer(), [Math.round(x * (W - 1)), Math.round(y * (H - 1))]);
    }
    assert.deepEqual(await move(1.5, 0), { ok: false, value: 'Out-of-range coordinates' });
    assert.deepEqual(await invoke(page, 'control_input', { session: SESSION.toUpperCase(), event: ['move', 0, 0] }),
      { ok: false, value: NOT_ALLOWED });

    // The test window: focused, with the pointer on its middle.
    const id = await waitFor(async () => {
      const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', 'quorvane-input-target']);
      return stdout.split('\n').filter(Boolean)[0];
    }, 'the test window');
    await run('xdotool', ['windowactivate', '--sync', id]);
    const { stdout: geometry } = await run('xdotool', ['getwindowgeometry', '--shell', id]);
    const g = Object.fromEntries(geometry.trim().split('\n').map((line) => line.split('=')));
    const cx = (Number(g.X) + Number(g.WIDTH) / 2) / (W - 1);
    const cy = (Number(g.Y) + Number(g.HEIGHT) / 2) / (H - 1);
    const input = (event) => invoke(page, 'control_input', { session: SESSION, event });
    for (const event of [
      { kind: 'click', x: cx, y: cy, button: 'left' },
      ['click', cx, cy, 'right'],
      { kind: 'scroll', delta: 2 },
      ['scroll', -100],
      ...['A', '~', 'Enter', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'].map((key) => ({ kind: 'key', key })),
    ]) {
      assert.deepEqual(await input(event), { ok: true, value: null }, JSON.stringify(event));
    }
    const events = await waitFor(() => {
      const seen = xevEvents(xevText);
      return seen.some((e) => e.startsWith('release Right ')) && seen;
    }, 'the keys in the test window');
    assert.deepEqual(events.filter((e) => e.startsWith('button')),
      ['button 1', 'button 3', 'button 5', 'button 5', 'button 4', 'button 4', 'button 4', 'button 4', 'button 4']);
    assert.deepEqual(events.filter((e) => e.startsWith('press')).map((e) => e.split(' ')[1]),
      ['Shift_L', 'A', 'Shift_L', 'asciitilde', 'Return', 'Up', 'Down', 'Left', 'Right']);
    // Every key that went down came up again.
    assert.deepEqual(keysLeftDown(events), []);

    assert.deepEqual(await invoke(page, 'control_revoke'), { ok: true, value: null });
    assert.deepEqual(await move(0, 0), { ok: false, value: NOT_ALLOWED });
  } finally {
    await stopHost(session);
    xev.kill();
    bus.stop();
    user.remove();
  }
});

test('simple commands, the viewer fullscreen, and the grant ending when the window hides', async () => {
  const user = makeUser();
  const bus = await startBus(user.env, { keyring: false });
  const session = await startHost(user, bus, {}, []);
  try {
    const { page } = session;
    assert.deepEqual(await invoke(page, 'platform_info'), { ok: true, value: 'linux' });
    assert.deepEqual(await invoke(page, 'supports_in_app_update'), { ok: true, value: true });
    assert.deepEqual(await invoke(page, 'Platform_info'), { ok: false, value: 'Command Platform_info not found' });
    assert.deepEqual(await invoke(page, 'android_voice', { active: true }), { ok: false, value: 'Доступно только на Android' });
    assert.deepEqual(await invoke(page, 'android_prepare'), { ok: true, value: null });

    const id = await mainWindowShown();
    const fullscreen = async () => (await xprop(id, '_NET_WM_STATE')).includes('_NET_WM_STATE_FULLSCREEN');
    const viewer = (active) => invoke(page, 'desktop_screen_fullscreen', { active });
    assert.equal(await fullscreen(), false);
    assert.deepEqual(await viewer(true), { ok: true, value: null });
    await waitFor(fullscreen, 'the window to go fullscreen');
    assert.deepEqual(await viewer(true), { ok: true, value: null });
    assert.deepEqual(await viewer(false), { ok: true, value: null });
    await waitFor(async () => !(await fullscreen()), 'the window to leave fullscreen');
    assert.deepEqual(await viewer(false), { ok: true, value: null });
    assert.equal(await fullscreen(), false);
    assert.deepEqual(await viewer('yes'), { ok: false,
      value: 'invalid args `active` for command `desktop_screen_fullscreen`: invalid type: string "yes", expected a boolean' });

    // Closing only hides the window, and hiding ends the grant.
    assert.deepEqual(await invoke(page, 'control_grant', { session: SESSION }), { ok: true, value: null });
    assert.deepEqual(await invoke(page, 'control_input', { session: SESSION, event: ['scroll', 0] }), { ok: true, value: null });
    await xdotool('windowactivate', '--sync', id);
    await xdotool('key', '--clearmodifiers', 'alt+F4');
    await waitFor(async () => (await visibleWindows(title)).length === 0, 'the window to hide');
    assert.deepEqual(await invoke(page, 'control_input', { session: SESSION, event: ['scroll', 0] }),
      { ok: false, value: NOT_ALLOWED });
  } finally {
    await stopHost(session);
    bus.stop();
    user.remove();
  }
});

function checkRingFile(bytes) {
  assert.equal(bytes.length, 105884);
  assert.equal(bytes.toString('latin1', 0, 4), 'RIFF');
  assert.equal(bytes.readUInt32LE(4), 105876);
  assert.equal(bytes.toString('latin1', 8, 16), 'WAVEfmt ');
  assert.deepEqual([bytes.readUInt32LE(16), bytes.readUInt16LE(20), bytes.readUInt16LE(22), bytes.readUInt32LE(24),
    bytes.readUInt32LE(28), bytes.readUInt16LE(32), bytes.readUInt16LE(34)], [16, 1, 1, 22050, 44100, 2, 16]);
  assert.equal(bytes.toString('latin1', 36, 40), 'data');
  assert.equal(bytes.readUInt32LE(40), 105840);
  const sample = (i) => bytes.readInt16LE(44 + 2 * i);
  for (const start of [0, 11025]) {
    assert.deepEqual([...Array(10).keys()].map((i) => sample(start + i)), [0, 3, 13, 27, 45, 65, 84, 101, 112, 117]);
    assert.deepEqual([sample(start + 7716), sample(start + 7717), sample(start + 7718)], [-5, -1, 0]);
  }
  let lo = 0; let hi = 0;
  for (let i = 0; i < 52920; i += 1) { lo = Math.min(lo, sample(i)); hi = Math.max(hi, sample(i)); }
  assert.deepEqual([lo, hi], [-6340, 6340]);
}

async function soundStreams(env) {
  const { stdout } = await run('pactl', ['list', 'short', 'sink-inputs'], { env: { ...process.env, ...env } });
  return stdout.split('\n').filter(Boolean).length;
}

test('incoming_ring writes the exact ring file and loops it on a sound server', async () => {
  const user = makeUser();
  const bus = await startBus(user.env, { keyring: false });
  const pulseDir = join(user.home, 'pulse');
  mkdirSync(pulseDir);
  const pulseEnv = { PULSE_SERVER: `unix:${pulseDir}/native` };
  const pulse = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm',
    '-L', `module-native-protocol-unix socket=${pulseDir}/native`, '-L', 'module-null-sink', '-L', 'module-always-sink'],
    { env: { ...process.env, ...user.env, HOME: user.home }, stdio: 'ignore' });
  await waitFor(async () => (await soundStreams(pulseEnv)) === 0, 'the sound server');
  const ringFile = join(user.env.XDG_CACHE_HOME, 'dev.quorvane.client', 'incoming-call.wav');
  let session;
  try {
    // Without a sound server the host answers false and the page plays its own tone.
    session = await startHost(user, bus, { PULSE_SERVER: 'unix:/nonexistent' });
    assert.deepEqual(await invoke(session.page, 'incoming_ring', { active: true }), { ok: true, value: false });
    checkRingFile(readFileSync(ringFile));
    await stopHost(session);

    session = await startHost(user, bus, pulseEnv);
    assert.deepEqual(await invoke(session.page, 'incoming_ring', { active: true }), { ok: true, value: true });
    checkRingFile(readFileSync(ringFile));
    await waitFor(async () => (await soundStreams(pulseEnv)) === 1, 'the ring playing');
    assert.deepEqual(await invoke(session.page, 'incoming_ring', { active: false }), { ok: true, value: true });
    await waitFor(async () => (await soundStreams(pulseEnv)) === 0, 'the ring stopped');
    assert.deepEqual(await invoke(session.page, 'incoming_ring', { active: false }), { ok: true, value: true });
    assert.deepEqual(await invoke(session.page, 'incoming_ring', {}),
      { ok: false, value: 'invalid args `active` for command `incoming_ring`: command incoming_ring missing required key active' });

    // Quitting while a start is still on its way: the ring finishes on a live player, which
    // then goes with the sound, and the program ends normally.
    const icon = await waitFor(() => trayIcon(), 'the tray icon');
    await session.page.evaluate(`window.quorvaneHost.invoke('incoming_ring', { active: true }); true`);
    session.page.close();
    await chooseTrayItem(icon, 2);
    const { code, signal } = await session.host.exited;
    session = undefined;
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
    await waitFor(async () => (await soundStreams(pulseEnv)) === 0, 'no ring after the quit');
  } finally {
    if (session) await stopHost(session);
    pulse.kill();
    bus.stop();
    user.remove();
  }
});

/** Every file under `dir` whose bytes contain `text`. */
function filesContaining(dir, text) {
  const found = [];
  const needle = Buffer.from(text);
  const walk = (path) => {
    const stat = lstatSync(path);
    if (stat.isDirectory()) for (const name of readdirSync(path)) walk(join(path, name));
    else if (stat.isFile() && readFileSync(path).includes(needle)) found.push(path);
  };
  walk(dir);
  return found;
}

test('the session token survives restarts in the keyring and nowhere else', async () => {
  const user = makeUser();
  const bus = await startBus(user.env, { keyring: true });
  const token = `qv-${Math.random().toString(36).slice(2)}-${Date.now().toString(36)}`;
  const outputs = [];
  let session;
  try {
    session = await startHost(user, bus);
    assert.deepEqual(await invoke(session.page, 'session_token_store', { token }), { ok: true, value: null });
    outputs.push((await stopHost(session)).stderr);

    session = await startHost(user, bus);
    assert.deepEqual(await invoke(session.page, 'session_token_read'), { ok: true, value: token });
    outputs.push((await stopHost(session)).stderr);

    session = await startHost(user, bus);
    assert.deepEqual(await invoke(session.page, 'session_token_clear'), { ok: true, value: null });
    assert.deepEqual(await invoke(session.page, 'session_token_read'), { ok: true, value: null });
    assert.deepEqual(await invoke(session.page, 'session_token_store', { token: null }), {
      ok: false, value: 'invalid args `token` for command `session_token_store`: invalid type: null, expected a string' });
    outputs.push((await stopHost(session)).stderr);

    assert.deepEqual(filesContaining(user.home, token), []);
    for (const output of outputs) assert.ok(!output.includes(token));
  } finally {
    // A host left running by a failed step would hold the desktop for the next tests.
    if (session) await stopHost(session);
    bus.stop();
    user.remove();
  }
});

test('without a Secret Service on the bus the token commands answer an error', async () => {
  const user = makeUser();
  const bus = await startBus(user.env, { keyring: false });
  const token = `qv-${Math.random().toString(36).slice(2)}`;
  try {
    const session = await startHost(user, bus);
    for (const [name, args] of /** @type {[string, object][]} */ ([['session_token_store', { token }], ['session_token_read', {}], ['session_token_clear', {}]])) {
      const answer = await invoke(session.page, name, args);
      assert.equal(answer.ok, false, name);
      assert.equal(typeof answer.value, 'string');
      assert.ok(answer.value.length > 0 && !answer.value.includes(token), answer.value);
    }
    const { stderr } = await stopHost(session);
    assert.ok(!stderr.includes(token));
    assert.deepEqual(filesContaining(user.home, token), []);
  } finally {
    bus.stop();
    user.remove();
  }
});

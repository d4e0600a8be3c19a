// @ts-check
// A call from a Chromium page to the real host (Chromium 102) on the development server: the
// host rings through its incoming_ring command on a real sound server, the ring stops when the
// offer is declined, and an answered call carries the host's fake microphone to the caller.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import * as h from './harness.mjs';
import { launchBrowser, signInPage } from '../browser/harness.mjs';
import { HEARD_RMS, measureReceivedVoices } from '../browser/voice-levels.mjs';

const run = promisify(execFile);
const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
const PASSWORD = 'host-password-1';

let started;
let page;
let browser;
let pulse;
let pulseEnv;

async function soundStreams() {
  const { stdout } = await run('pactl', ['list', 'short', 'sink-inputs'], { env: { ...process.env, ...pulseEnv } });
  return stdout.split('\n').filter(Boolean).length;
}

/** A sound server in the user's home, which the host reaches through its socket. */
async function startPulse(user) {
  const pulseDir = join(user.home, 'pulse');
  mkdirSync(pulseDir);
  pulseEnv = { PULSE_SERVER: `unix:${pulseDir}/native` };
  Object.assign(user.env, pulseEnv);
  pulse = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm',
    '-L', `module-native-protocol-unix socket=${pulseDir}/native`, '-L', 'module-null-sink', '-L', 'module-always-sink'],
  { env: { ...process.env, ...user.env, HOME: user.home }, stdio: 'ignore' });
  await h.waitFor(async () => (await soundStreams()) === 0, 'the sound server');
}

before(async () => {
  started = await h.hostWithServer({
    keyring: false, flags: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'], prepare: startPulse,
  });
  ({ page } = started);
  browser = await launchBrowser(['--autoplay-policy=no-user-gesture-required', '--disable-features=WebRtcHideLocalIpsWithMdns']);
});

after(async () => {
  await browser?.close();
  // The host ends before the sound server it plays into.
  await started?.host.stop();
  pulse?.kill();
  await started?.stop();
});

const api = h.serverApi;

const js = (value) => JSON.stringify(value);
const shows = (selector) => page.evaluate(`document.querySelector(${js(selector)}) !== null`);
const pressButton = (text) => page.evaluate(`([...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${js(text)}).click(), true)`);

test('a call from a browser rings in the host through its sound server until it is declined', async () => {
  const callee = await api('/api/auth/register', null, { username: 'hostcallee', password: PASSWORD });
  const caller = await api('/api/auth/register', null, { username: 'browsercaller', password: PASSWORD });
  await h.befriend(caller, callee);
  await h.signIn(page, 'hostcallee');

  const context = await browser.newContext();
  const other = await context.newPage();
  await signInPage(other, origin.origin, 'browsercaller', PASSWORD);
  await other.getByTitle('Друзья и звонки').click();
  await other.locator('.sidebar .contact-row').getByLabel('Открыть чат с hostcallee').click({ button: 'right' });
  await other.getByRole('menuitem', { name: 'Позвонить' }).click();

  await h.waitFor(() => shows('.incoming-call'), 'the incoming-call modal in the host');
  assert.equal(await page.evaluate(`document.querySelector('.incoming-call h3').textContent`), 'browsercaller звонит вам');
  await h.waitFor(async () => (await soundStreams()) === 1, 'the host ringing on the sound server');
  // The caller's toast shows for 5 s, maybe before the ring's end is seen on a busy machine.
  const declined = other.locator('.toast', { hasText: 'Пользователь отклонил вызов' }).waitFor();
  await pressButton('Отклонить');
  await h.waitFor(async () => (await soundStreams()) === 0, 'the ring stopped');
  assert.equal(await shows('.incoming-call'), false);
  await declined;

  // Answered: the host's microphone reaches the caller above silence.
  await other.evaluate(measureReceivedVoices);
  await other.locator('.sidebar .contact-row').getByLabel('Открыть чат с hostcallee').click({ button: 'right' });
  await other.getByRole('menuitem', { name: 'Позвонить' }).click();
  await h.waitFor(() => shows('.incoming-call'), 'the second offer in the host');
  await pressButton('Ответить');
  await h.waitFor(() => other.evaluate((level) => window.heardLevel > level, HEARD_RMS), 'the host heard at the caller');
  await other.locator('.active-connection').getByTitle('Отключиться от канала').click();
  await h.waitFor(async () => !(await shows('.active-connection')), 'the call ended in the host');
  await context.close();
});

// @ts-check
// The call combinations inside the real host, signed in to the development server: one that
// another X client already holds is refused and served by the window, a held combination
// pressed through XTest while another window has the focus acts once per press, and the
// push-to-talk key held through XTest lets a Chromium peer hear the host's microphone.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { promisify } from 'node:util';
import * as h from './harness.mjs';
import { launchBrowser, signInPage } from '../browser/harness.mjs';
import { HEARD_RMS, hearsWithin, loudest, measureReceivedVoices } from '../browser/voice-levels.mjs';

const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
const grabber = process.env.QUORVANE_KEY_GRABBER_EXE;
const js = (value) => JSON.stringify(value);
const run = promisify(execFile);

let desktop;
before(async () => { desktop = await h.desktopWithServer(); });
after(async () => { await desktop?.stop(); });

/** Another X client holding Control+Shift+H; `stop()` ends it and with it the grab. */
async function holdHangUpKey() {
  const child = spawn(/** @type {string} */ (grabber), ['h', 'control', 'shift'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const [line] = await once(child.stdout, 'data');
  assert.equal(String(line), 'grabbed\n');
  const exited = once(child, 'exit');
  return async () => {
    child.kill();
    await exited;
  };
}

/**
 * A signed-in host whose user owns a community and has joined its voice room; `audio` is stored
 * as the host page's audio record before the page loads again, `flags` go to its Chromium.
 * @param {string} username
 * @param {{ audio?: object, flags?: string[] }} [options]
 */
async function inVoiceRoom(username, { audio, flags = [] } = {}) {
  const started = await h.userHost(() => ({ flags }));
  const { host, page } = started;
  try {
    if (audio) {
      await page.evaluate(`(localStorage.setItem('quorvane.audio', ${js(JSON.stringify(audio))}),
        window.beforeReload = true, location.reload(), true)`);
      await h.waitFor(() => page.evaluate('window.beforeReload === undefined && typeof window.quorvaneHost === "object"'),
        'the page loaded again');
    }
    const wait = await h.reportingWait(host, page);
    await h.register(page, username, wait);
    const { token } = await h.serverApi('/api/auth/login', null, { username, password: 'host-password-1' });
    const { id: communityId } = await h.serverApi('/api/communities', token, { name: 'Клавиши' });
    const rail = '.rail button[aria-label="Сервер Клавиши"]';
    await wait(() => page.evaluate(`document.querySelector(${js(rail)}) !== null`), 'the community on the rail');
    await page.evaluate(`(document.querySelector(${js(rail)}).click(), true)`);
    const joined = () => page.evaluate(`document.querySelector('.active-connection') !== null`);
    const join = async () => {
      await wait(() => h.clickText(page, '.sidebar .channel', 'Голосовой'), 'the voice room');
      await wait(joined, 'the voice room joined');
    };
    await join();
    return { ...started, token, communityId, wait, joined, join };
  } catch (failure) {
    await started.stop();
    throw failure;
  }
}

test('a combination another X client holds is refused with the section\'s message and served by the window',
  { skip: !grabber && 'QUORVANE_KEY_GRABBER_EXE is not set' }, async () => {
    const release = await holdHangUpKey();
    let started;
    try {
      started = await inVoiceRoom('hotkey-taken');
      const { page, wait, joined } = started;
      // The start-up's refusal came while no section was shown: a save rebuilds the bindings.
      await page.evaluate(`(document.querySelector('.rail button[title="Настройки"]').click(), true)`);
      await wait(() => h.clickText(page, '.hotkey-settings button', 'Сохранить сочетания'), 'the hotkey section');
      const status = () => page.evaluate(`document.querySelector('.hotkey-settings [role="status"]')?.textContent ?? ''`);
      await wait(async () => (await status()).startsWith('Глобальное'), 'the refusal in the section');
      assert.equal(await status(), 'Глобальное сочетание недоступно: Control+Shift+H: Failed to register shortcut '
        + 'Control+Shift+H: The key combination is taken by another program. Оно будет работать только в окне приложения.');
      assert.ok(await h.clickText(page, '.settings-page button', 'Назад к чату'));

      // Once the other client lets go, the key reaches the focused window, whose handler serves it.
      await release();
      const id = await h.mainWindowShown();
      await h.xdotool('windowactivate', '--sync', id);
      assert.equal(await joined(), true);
      await h.xdotool('key', 'ctrl+shift+h');
      await wait(async () => !(await joined()), 'the voice room left through the window\'s key');
    } finally {
      await release();
      await started?.stop();
    }
  });

/** Another program's window, focused; `stop()` ends the program. */
async function focusOtherWindow() {
  const child = spawn('xmessage', ['-name', 'quorvane-other', '-title', 'другое окно', 'другое окно'], { stdio: 'ignore' });
  const exited = once(child, 'exit');
  const id = await h.waitFor(async () => (await h.visibleWindows('другое окно'))[0], 'the other window');
  await h.xdotool('windowactivate', '--sync', id);
  return { id, stop: async () => { child.kill(); await exited; } };
}

const focused = async () => (await run('xdotool', ['getwindowfocus'])).stdout.trim();

test('with another window focused, the hang-up combination held through XTest leaves the voice room once per press', async () => {
  const started = await inVoiceRoom('hotkey-held');
  let other;
  try {
    const { wait, joined, join } = started;
    other = await focusOtherWindow();
    assert.equal(await focused(), other.id);
    await h.xdotool('keydown', 'ctrl+shift+h');
    try {
      await wait(async () => !(await joined()), 'the voice room left through the global key');
      // Back in the room while the combination stays down: the held key's repeats act no more.
      await join();
      await h.sleep(1500);
      assert.equal(await joined(), true, 'a held combination acts once');
      assert.equal(await focused(), other.id);
    } finally {
      await h.xdotool('keyup', 'ctrl+shift+h');
    }
    await h.xdotool('key', 'ctrl+shift+h');
    await wait(async () => !(await joined()), 'the voice room left by the next press');
  } finally {
    await other?.stop();
    await started.stop();
  }
});

const soundLabel = (page) => page.evaluate(`document.querySelectorAll('.bottom-controls .left-controls button')[1].textContent`);

test('with another window focused, the deafen combination held through XTest flips the sound once per press', async () => {
  const started = await inVoiceRoom('hotkey-deafen');
  let other;
  try {
    const { page, wait } = started;
    assert.equal(await soundLabel(page), 'Звук включён');
    other = await focusOtherWindow();
    await h.xdotool('keydown', 'ctrl+shift+d');
    try {
      await wait(async () => (await soundLabel(page)) === 'Звук выключен', 'the sound off through the global key');
      await h.sleep(1500);
      assert.equal(await soundLabel(page), 'Звук выключен', 'a held combination flips once');
      assert.equal(await focused(), other.id);
    } finally {
      await h.xdotool('keyup', 'ctrl+shift+d');
    }
    await h.xdotool('key', 'ctrl+shift+d');
    await wait(async () => (await soundLabel(page)) === 'Звук включён', 'the sound on by the next press');
    assert.equal(await focused(), other.id);
  } finally {
    await other?.stop();
    await started.stop();
  }
});

/** A Chromium page signed in as a new member of the host user's community, in its voice room. */
async function peerInVoiceRoom(browser, host, username) {
  const member = await h.serverApi('/api/auth/register', null, { username, password: 'host-password-1' });
  const { code } = await h.serverApi(`/api/communities/${host.communityId}/invite`, host.token, {});
  await h.serverApi('/api/communities/join', member.token, { code });
  const context = await browser.newContext();
  await context.addInitScript(measureReceivedVoices);
  const peer = await context.newPage();
  await signInPage(peer, origin.origin, username, 'host-password-1');
  await peer.getByRole('button', { name: 'Сервер Клавиши' }).click();
  await peer.locator('.sidebar .channel', { hasText: 'Голосовой' }).click();
  await peer.locator('.active-connection').waitFor();
  return peer;
}

test('with the host\'s microphone on in push-to-talk, a Chromium peer hears it only while F8 is held through XTest', async () => {
  const started = await inVoiceRoom('hotkey-talker', {
    audio: { mode: 'ptt', pttKey: 'F8' }, flags: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
  });
  const browser = await launchBrowser(['--autoplay-policy=no-user-gesture-required', '--disable-features=WebRtcHideLocalIpsWithMdns']);
  let other;
  try {
    const { page, wait } = started;
    const peer = await peerInVoiceRoom(browser, started, 'hotkey-listener');
    await wait(() => h.clickText(page, '.bottom-controls button', 'Микрофон выключен'), 'the microphone button');
    await wait(() => page.evaluate(`document.querySelector('.ptt-button')?.disabled === false`), 'the microphone on');
    await peer.waitForFunction(() => window.receivedVoices > 0);
    other = await focusOtherWindow();
    const talking = () => page.evaluate(`document.querySelector('.ptt-button').textContent`);

    assert.ok(await loudest(peer) < HEARD_RMS, 'silent before the key');
    await h.xdotool('keydown', 'F8');
    try {
      await wait(async () => (await talking()) === 'Говорите…', 'the global key pressed');
      assert.ok(await hearsWithin(peer, 8), 'heard while F8 is held');
      assert.equal(await focused(), other.id);
    } finally {
      await h.xdotool('keyup', 'F8');
    }
    await wait(async () => (await talking()) === 'Удерживать для разговора', 'the global key released');
    // The sound still in flight, which a busy receiver's jitter buffer can hold for seconds,
    // may arrive; then a full listen must be silent.
    await wait(async () => await loudest(peer) < HEARD_RMS, 'silence after the release');
  } finally {
    await other?.stop();
    await browser.close();
    await started.stop();
  }
});

// The call combinations inside the real host, signed in to the development server: one that
// another X client already holds is refused and served by the window, and a held combination
// pressed through XTest while another window has the focus acts once per press.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { promisify } from 'node:util';
import * as h from './harness.mjs';

const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
const grabber = process.env.QUORVANE_KEY_GRABBER_EXE;
const js = (value) => JSON.stringify(value);
const run = promisify(execFile);

let desktop;
before(async () => { desktop = await h.desktopWithServer(); });
after(async () => { await desktop?.stop(); });

/** Another X client holding Control+Shift+H; `stop()` ends it and with it the grab. */
async function holdHangUpKey() {
  const child = spawn(grabber, ['h', 'control', 'shift'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const [line] = await once(child.stdout, 'data');
  assert.equal(String(line), 'grabbed\n');
  const exited = once(child, 'exit');
  return async () => {
    child.kill();
    await exited;
  };
}

/** A signed-in host whose user owns a community and has joined its voice room. */
async function inVoiceRoom(username) {
  const started = await h.userHost();
  const { host, page } = started;
  try {
    const wait = await h.reportingWait(host, page);
    await h.register(page, username, wait);
    const response = await fetch(`${origin.origin}/api/auth/login`, {
      method: 'POST', headers: { 'content-type': 'application/json' },
      body: js({ username, password: 'host-password-1' }),
    });
    const { token } = await response.json();
    await fetch(`${origin.origin}/api/communities`, {
      method: 'POST', headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
      body: js({ name: 'Клавиши' }),
    });
    const rail = '.rail button[aria-label="Сервер Клавиши"]';
    await wait(() => page.evaluate(`document.querySelector(${js(rail)}) !== null`), 'the community on the rail');
    await page.evaluate(`(document.querySelector(${js(rail)}).click(), true)`);
    const joined = () => page.evaluate(`document.querySelector('.active-connection') !== null`);
    const join = async () => {
      await wait(() => h.clickText(page, '.sidebar .channel', 'Голосовой'), 'the voice room');
      await wait(joined, 'the voice room joined');
    };
    await join();
    return { ...started, wait, joined, join };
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

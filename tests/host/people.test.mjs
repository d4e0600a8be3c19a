// @ts-check
// People inside the real host (Chromium 102) against the development server: the contact
// menu's copy item reaches the X clipboard, and an avatar chosen on the file input is
// prepared in the page and shows from the server origin under the host's policy.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { rgbPng } from '../browser/rgb-png.mjs';
import * as h from './harness.mjs';

const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
const PASSWORD = 'host-password-1';

let started;
let page;
let folder;

before(async () => {
  started = await h.hostWithServer();
  ({ page } = started);
  folder = mkdtempSync(join(tmpdir(), 'quorvane-people-'));
});

after(async () => {
  await started?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const api = h.serverApi;

const js = (value) => JSON.stringify(value);
const shows = (selector) => page.evaluate(`document.querySelector(${js(selector)}) !== null`);

function click(selector) {
  return page.evaluate(`(document.querySelector(${js(selector)}).click(), true)`);
}

function clipboard() {
  return new Promise((resolve) => {
    execFile('xclip', ['-selection', 'clipboard', '-o'], { env: process.env }, (error, stdout) => resolve(error ? null : stdout));
  });
}

test('inside the host: the copy item fills the X clipboard, and an avatar shows from the server', async () => {
  await h.waitFor(() => shows('.login-card'), 'the sign-in screen');
  const friend = await api('/api/auth/register', null, { username: 'hostfriend', password: PASSWORD });
  const friendId = (await api('/api/bootstrap', friend.token)).user.id;
  await h.register(page, 'hostpeople');
  const mine = (await api('/api/auth/login', null, { username: 'hostpeople', password: PASSWORD })).token;
  await h.befriend({ token: mine }, friend);

  await click('.rail button[title="Друзья и звонки"]');
  await h.waitFor(() => shows('.sidebar .dm-contact:not([disabled])'), 'the friend in the contact list');
  await page.evaluate(`(() => {
    const target = document.querySelector('.sidebar .dm-contact');
    const box = target.getBoundingClientRect();
    target.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 5, clientY: box.top + 5 }));
    return true;
  })()`);
  await h.waitFor(() => shows('[role="menuitem"]'), 'the contact menu');
  await page.evaluate(`([...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.includes('Копировать ID пользователя')).click(), true)`);
  await h.waitFor(async () => (await clipboard()) === friendId, 'the friend\'s id on the X clipboard');
  assert.equal(await page.evaluate(`document.querySelector('.toast')?.textContent ?? ''`), '');

  // The avatar: a file chosen on the input through the DevTools protocol.
  const file = join(folder, 'blue.png');
  writeFileSync(file, rgbPng(200, 160, () => [20, 40, 230]));
  await click('.topbar button[title="Настройки"]');
  await h.waitFor(() => shows('input[aria-label="Загрузить аватар"]'), 'the avatar section');
  const { root } = await page.send('DOM.getDocument', { depth: 0 });
  const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: 'input[aria-label="Загрузить аватар"]' });
  await page.send('DOM.setFileInputFiles', { nodeId, files: [file] });
  await h.waitFor(async () => (await page.evaluate(`document.querySelector('.avatar-settings [role="status"]')?.textContent ?? ''`)) === 'Аватар сохранён', 'the avatar stored');

  const version = (await api('/api/bootstrap', mine)).user.avatar_version;
  assert.match(version, /^[0-9a-f]{16}$/);
  const shown = await h.waitFor(() => page.evaluate(`(() => {
    const img = document.querySelector('.profile .avatar img');
    return img && img.complete && img.naturalWidth > 0 ? { src: img.src, width: img.naturalWidth, height: img.naturalHeight } : null;
  })()`), 'the own avatar loaded from the server');
  assert.equal(shown.src, `${origin.origin}/avatars/${encodeURIComponent((await api('/api/bootstrap', mine)).user.id)}/${version}.png`);
  assert.deepEqual([shown.width, shown.height], [128, 128]);
});

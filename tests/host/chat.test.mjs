// @ts-check
// The channel chat inside the real host (Chromium 102) against the development server: a
// message's "Копировать текст" reaches the X clipboard.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import * as h from './harness.mjs';

const PASSWORD = 'host-password-1';

let started;
let page;

before(async () => {
  started = await h.hostWithServer();
  ({ page } = started);
});

after(async () => {
  await started?.stop();
});

const js = (value) => JSON.stringify(value);
const shows = (selector) => page.evaluate(`document.querySelector(${js(selector)}) !== null`);
const clickText = (selector, text) => page.evaluate(`([...document.querySelectorAll(${js(selector)})].find((b) => b.textContent.trim() === ${js(text)}).click(), true)`);

function clipboard() {
  return new Promise((resolve) => {
    execFile('xclip', ['-selection', 'clipboard', '-o'], { env: process.env }, (error, stdout) => resolve(error ? null : stdout));
  });
}

const api = h.serverApi;

test('inside the host: "Копировать текст" puts the message\'s text on the X clipboard', async () => {
  await h.register(page, 'hostchat');
  const { token } = await api('/api/auth/login', null, { username: 'hostchat', password: PASSWORD });
  const me = (await api('/api/bootstrap', token)).user;
  const { id } = await api('/api/communities', token, { name: 'Хост-клуб' });
  const room = (await api('/api/bootstrap', token)).rooms.find((known) => known.community_id === id && known.kind === 'text');
  const text = `строка для буфера ${randomUUID().slice(0, 8)}`;
  started.server.store.addRoomMessage(room.id, {
    id: randomUUID(), room_id: room.id, user_id: me.id, username: me.username, body: text, created_at: new Date().toISOString(),
  });

  await h.waitFor(() => shows(`.rail button[aria-label=${js(`Сервер Хост-клуб`)}]`), 'the community on the rail');
  await page.evaluate(`(document.querySelector(${js('.rail button[aria-label="Сервер Хост-клуб"]')}).click(), true)`);
  await h.waitFor(() => page.evaluate(`([...document.querySelectorAll('.channel')].find((b) => b.textContent.includes(${js(room.name)}))?.click(), true)`), 'the channel');
  await h.waitFor(() => page.evaluate(`[...document.querySelectorAll('.chat-message .message-body')].some((b) => b.textContent === ${js(text)})`), 'the message from the history');
  await page.evaluate(`(document.querySelector('.chat-message .message-more').click(), true)`);
  await h.waitFor(() => shows('[role="menuitem"]'), 'the message menu');
  await clickText('[role="menuitem"]', 'Копировать текст');
  await h.waitFor(async () => (await clipboard()) === text, 'the message\'s text on the X clipboard');
  assert.equal(await page.evaluate(`document.querySelector('.toast')?.textContent ?? ''`), '');
});

// Peer-to-peer files into the real host (Chromium 102) against the development server: a
// browser page sends, the host's incoming-file dialog accepts, the test answers the host's
// real save dialog, and the file on disk is checked.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as h from './harness.mjs';
import { launchBrowser } from '../browser/harness.mjs';
import { buildFilesPage } from '../browser/files-page.mjs';
import { rm } from 'node:fs/promises';

const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
const PASSWORD = 'host-password-1';
const SAVE_TITLE = 'Куда сохранить файл?';
const MiB = 1 << 20;

let dir;
let started;
let browser;
let user;
let page;
let web;
let hostId;

const api = h.serverApi;

const js = (value) => JSON.stringify(value);
const shows = (selector) => page.evaluate(`document.querySelector(${js(selector)}) !== null`);
const text = (selector) => page.evaluate(`document.querySelector(${js(selector)})?.textContent.trim() ?? ''`);
const clickText = (selector, label) => page.evaluate(
  `([...document.querySelectorAll(${js(selector)})].find((b) => b.textContent.trim() === ${js(label)}).click(), true)`,
);

before(async () => {
  dir = await buildFilesPage();
  started = await h.hostWithServer({ dist: dir });
  ({ user, page } = started);
  browser = await launchBrowser(['--disable-features=WebRtcHideLocalIpsWithMdns']);

  await h.register(page, 'hostfiles');
  const mine = await api('/api/auth/login', null, { username: 'hostfiles', password: PASSWORD });
  hostId = (await api('/api/bootstrap', mine.token)).user.id;
  const { id } = await api('/api/communities', mine.token, { name: 'Файлы' });
  const { code } = await api(`/api/communities/${id}/invite`, mine.token, {});
  const guest = await api('/api/auth/register', null, { username: 'webfiles', password: PASSWORD });
  await api('/api/communities/join', guest.token, { code });
  const bootstrap = await api('/api/bootstrap', guest.token);
  const roomId = bootstrap.rooms.find((room) => room.kind === 'voice' && room.community_id === id).id;

  await h.waitFor(() => shows('.rail button[aria-label="Сервер Файлы"]'), 'the community on the rail');
  await page.evaluate(`(document.querySelector('.rail button[aria-label="Сервер Файлы"]').click(), true)`);
  await h.waitFor(() => shows('.sidebar .channel'), 'the channels');
  await clickText('.sidebar .channel', 'Голосовой');

  web = await (await browser.newContext()).newPage();
  await web.goto(`${origin.origin}/index.html`);
  await web.waitForFunction(() => typeof window.startVoice === 'function');
  await web.evaluate(({ token, roomId }) => window.startVoice(token, roomId), { token: guest.token, roomId });
  await web.waitForFunction((peer) => {
    try { window.session.media.channel(peer); return true; } catch { return false; }
  }, hostId);
});

after(async () => {
  await browser?.close();
  await started?.stop();
  if (dir) await rm(dir, { recursive: true, force: true });
});

/** Offers a file from the browser page and waits for the host's dialog. */
async function offer(size) {
  const digest = await web.evaluate(({ id, size }) => window.sendFile(id, size), { id: hostId, size });
  await h.waitFor(() => shows('.modal .file-info'), 'the incoming-file dialog');
  return digest;
}

/** Accepts in the host's dialog and answers the save dialog with a path, or cancels it. */
async function accept(path) {
  await clickText('.modal button', 'Принять');
  const dialog = await h.waitFor(async () => (await h.visibleWindows(SAVE_TITLE))[0], 'the save dialog');
  await h.xdotool('windowactivate', '--sync', dialog);
  if (path === null) {
    await h.xdotool('key', '--clearmodifiers', 'Escape');
    return;
  }
  await h.xdotool('key', '--clearmodifiers', 'ctrl+a');
  await h.xdotool('type', '--clearmodifiers', '--delay', '5', path);
  await h.xdotool('key', '--clearmodifiers', 'Return');
}

test('a 64 MiB file from a browser page lands at the picked path with the source\'s SHA-256', async () => {
  const downloads = join(user.home, 'Downloads');
  mkdirSync(downloads, { recursive: true });
  const picked = join(downloads, 'received.bin');
  const digest = await offer(64 * MiB);
  await accept(picked);
  await h.waitFor(async () => (await text('.transfer-progress')) === 'Сохранён файл: pattern.bin', 'the saved status', 240_000);
  assert.equal(createHash('sha256').update(readFileSync(picked)).digest('hex'), digest);
  await web.waitForFunction(() => window.files().transferStatus === 'Передача завершена: pattern.bin');
});

test('a cancelled save dialog declines the offer', async () => {
  const errorsBefore = await web.evaluate(() => window.errors().length);
  await offer(1000);
  await accept(null);
  await web.waitForFunction((count) => window.errors().length > count, errorsBefore);
  assert.deepEqual((await web.evaluate(() => window.errors())).slice(errorsBefore), ['Собеседник отклонил файл']);
  assert.equal(await shows('.modal .file-info'), false);
});

test('the sender leaving mid-file leaves nothing at the picked path', async () => {
  const picked = join(user.home, 'Downloads', 'partial.bin');
  await offer(48 * MiB);
  await accept(picked);
  await h.waitFor(async () => /^pattern\.bin: [1-9]\d*%$/.test(await text('.transfer-progress')), 'progress', 60_000);
  await web.evaluate(() => window.session.leaveRoom());
  await h.waitFor(async () => !existsSync(picked), 'the partial file removed');
});

// @ts-check
// Chat pictures inside the real host (Chromium 102) against the development server: a picture
// chosen on the App's file input through the DevTools protocol is prepared in the host's page,
// sent into the shown channel, and shows in a browser page as the 1,280 × 720 white-backed JPEG.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { jpegFrameSize } from '../../devserver/src/jpeg.js';
import { encodePng } from '../../devserver/test/png.mjs';
import { launchBrowser } from '../browser/harness.mjs';
import * as h from './harness.mjs';

const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
const PASSWORD = 'host-password-1';

let started;
let page;
let browser;
let folder;

before(async () => {
  started = await h.hostWithServer();
  ({ page } = started);
  browser = await launchBrowser();
  folder = mkdtempSync(join(tmpdir(), 'quorvane-chat-images-'));
});

after(async () => {
  await browser?.close();
  await started?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const api = h.serverApi;

const js = (value) => JSON.stringify(value);
const shows = (selector) => page.evaluate(`document.querySelector(${js(selector)}) !== null`);
const clickText = (selector, text) => page.evaluate(
  `([...document.querySelectorAll(${js(selector)})].find((b) => b.textContent.trim() === ${js(text)}).click(), true)`,
);

/** An RGBA PNG of 2,560 × 1,440: transparent but for an opaque red square in the middle. */
function transparentPng() {
  const width = 2560;
  const height = 1440;
  const rows = Buffer.alloc(height * (1 + width * 4));
  for (let y = 620; y < 820; y += 1) {
    for (let x = 1180; x < 1380; x += 1) rows.set([255, 0, 0, 255], y * (1 + width * 4) + 1 + x * 4);
  }
  return encodePng(width, height, 6, rows);
}

test('inside the host: a picture chosen on the file input is prepared there and shows in a browser page', async () => {
  await h.register(page, 'hostpictures');
  const mine = (await api('/api/auth/login', null, { username: 'hostpictures', password: PASSWORD })).token;
  const { id } = await api('/api/communities', mine, { name: 'Картинки' });
  const roomId = (await api('/api/bootstrap', mine)).rooms.find((room) => room.community_id === id && room.kind === 'text').id;
  await h.waitFor(() => shows('.rail button[aria-label="Сервер Картинки"]'), 'the community on the rail');
  await page.evaluate(`(document.querySelector('.rail button[aria-label="Сервер Картинки"]').click(), true)`);
  await h.waitFor(() => shows('.sidebar .channel'), 'the channels');
  await clickText('.sidebar .channel', 'общий');

  const file = join(folder, 'transparent.png');
  writeFileSync(file, transparentPng());
  const { root } = await page.send('DOM.getDocument', { depth: 0 });
  const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: '.chat input[type="file"]' });
  await page.send('DOM.setFileInputFiles', { nodeId, files: [file] });
  const message = await h.waitFor(
    () => started.server.store.roomHistory(roomId, 100).find((m) => m.image_id !== undefined) ?? false, 'the picture in the channel',
  );
  assert.equal(await page.evaluate(`document.querySelector('.toast')?.textContent ?? ''`), '');

  const address = `${origin.origin}/api/chat-images/${encodeURIComponent(message.image_id)}`;
  const served = Buffer.from(await (await fetch(address, { headers: { authorization: `Bearer ${mine}` } })).arrayBuffer());
  assert.deepEqual(jpegFrameSize(served), { width: 1280, height: 720 });

  const context = await browser.newContext();
  const web = await context.newPage();
  await web.goto(origin.origin);
  const seen = await web.evaluate(async ({ address, token }) => {
    const blob = await (await fetch(address, { headers: { authorization: `Bearer ${token}` }, cache: 'no-store' })).blob();
    const img = document.createElement('img');
    img.src = URL.createObjectURL(blob);
    document.body.append(img);
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
    context.drawImage(img, 0, 0);
    const at = (x, y) => Array.from(context.getImageData(x, y, 1, 1).data);
    return { width: img.naturalWidth, height: img.naturalHeight, corner: at(2, 2), middle: at(640, 360) };
  }, { address, token: mine });
  assert.deepEqual([seen.width, seen.height], [1280, 720]);
  assert.ok(seen.corner.slice(0, 3).every((value) => value >= 250), `white corner, not ${seen.corner}`);
  assert.ok(seen.middle[0] >= 200 && seen.middle[1] <= 60 && seen.middle[2] <= 60, `red middle, not ${seen.middle}`);
  await context.close();
});

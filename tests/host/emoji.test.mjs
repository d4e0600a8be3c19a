// @ts-check
// Emoji and other scripts inside the real host (Chromium 102): a message's and a community's emoji
// are drawn from the colour emoji font, and a Devanagari name on the rail in its letters, read back
// from the window's pixels, not as grey or missing-glyph boxes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import * as h from './harness.mjs';

const PASSWORD = 'host-password-1';
const COMMUNITY = '🍎 Сад';

let started;
let page;

before(async () => {
  started = await h.hostWithServer();
  ({ page } = started);
  await h.register(page, 'hostemoji');
});

after(async () => {
  await started?.stop();
});

const js = (value) => JSON.stringify(value);

/** The box of the first element under `selector` (whose text is `text`, if given). */
const boxOf = (selector, text) => page.evaluate(`(() => {
  const element = [...document.querySelectorAll(${js(selector)})].find((e) => ${js(text ?? null)} === null || e.textContent === ${js(text ?? '')});
  if (!element) return null;
  const { x, y, width, height } = element.getBoundingClientRect();
  return { x, y, width, height };
})()`);

/** How many pixels the window shows in the box in the apple's red: far redder than green and blue. */
async function redPixels(box) {
  const pixels = await h.drawnPixels(page, box);
  let red = 0;
  for (let at = 0; at < pixels.length; at += 4) {
    const [r = 0, g = 0, b = 0] = pixels.slice(at, at + 3);
    if (r > 150 && r - Math.max(g, b) > 80) red += 1;
  }
  return red;
}

test('inside the host: an emoji in a message and on the rail is drawn in colour', async () => {
  const { token } = await h.serverApi('/api/auth/login', null, { username: 'hostemoji', password: PASSWORD });
  const me = (await h.serverApi('/api/bootstrap', token)).user;
  const { id } = await h.serverApi('/api/communities', token, { name: COMMUNITY });
  const room = (await h.serverApi('/api/bootstrap', token)).rooms.find((known) => known.community_id === id && known.kind === 'text');
  const body = 'Урожай 🍎🍎🍎';
  started.server.store.addRoomMessage(room.id, {
    id: randomUUID(), room_id: room.id, user_id: me.id, username: me.username, body, created_at: new Date().toISOString(),
  });

  const rail = `.rail button[aria-label=${js(`Сервер ${COMMUNITY}`)}]`;
  await h.waitFor(() => page.evaluate(`document.querySelector(${js(rail)}) !== null`), 'the community on the rail');
  await page.evaluate(`(document.querySelector(${js(rail)}).click(), true)`);
  await h.waitFor(() => page.evaluate(`([...document.querySelectorAll('.channel')].find((b) => b.textContent.includes(${js(room.name)}))?.click(), true)`), 'the channel');
  await h.waitFor(() => boxOf('.chat-message .message-body', body), 'the message from the history');
  await page.evaluate('document.fonts.ready.then(() => true)');
  // Measured once the list has come to rest with the message in the window.
  const message = await h.waitFor(async () => {
    const box = await boxOf('.chat-message .message-body', body);
    const height = await page.evaluate('window.innerHeight');
    return box && box.y >= 0 && box.y + box.height <= height ? box : null;
  }, 'the message in the window');
  const railBox = /** @type {{ x: number, y: number, width: number, height: number }} */ (await boxOf(rail));
  const drawn = { message: await redPixels(message), rail: await redPixels(railBox) };
  assert.ok(drawn.message >= 30 && drawn.rail >= 10, `red pixels of the apples drawn: ${JSON.stringify(drawn)}`);
});

/** Where the rail draws its light text in the box: one flag per pixel. */
async function lightPixels(box) {
  const pixels = await h.drawnPixels(page, box);
  const light = [];
  for (let at = 0; at < pixels.length; at += 4) light.push(Math.min(...pixels.slice(at, at + 3)) > 150);
  return light;
}

test('inside the host: a Devanagari name on the rail is drawn in its letters', async () => {
  const { token } = await h.serverApi('/api/auth/login', null, { username: 'hostemoji', password: PASSWORD });
  // Two names of other letters: drawn as missing-glyph boxes they look the same but for the
  // edges over their two colours (about a dozen pixels); drawn as letters, in some 70.
  const names = ['नम', 'कख'];
  for (const name of names) await h.serverApi('/api/communities', token, { name });
  const buttons = names.map((name) => `.rail button[aria-label=${js(`Сервер ${name}`)}]`);
  await h.waitFor(() => page.evaluate(`${js(buttons)}.every((selector) => document.querySelector(selector) !== null)`), 'both on the rail');
  await page.evaluate('document.fonts.ready.then(() => true)');
  /** @type {boolean[][]} */
  const lit = [];
  for (const selector of buttons) lit.push(await lightPixels(/** @type {{ x: number, y: number, width: number, height: number }} */ (await boxOf(selector))));
  const [first = [], second = []] = lit;
  const drawn = first.filter(Boolean).length;
  const different = first.filter((light, at) => light !== second[at]).length;
  assert.ok(drawn >= 20 && different >= 40, `the letters' pixels: ${drawn} drawn, ${different} differ between «नम» and «कख»`);
});

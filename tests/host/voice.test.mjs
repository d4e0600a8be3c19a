// @ts-check
// The voice mesh inside the real host (Chromium 102) with a sound server: Chromium pages in the
// host's voice room send their fake microphones, the host plays them into a null sink, and the
// host's playback streams stay as they were while a page turns its microphone off and on and
// while a second page's voice joins the first.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';
import { startSoundServer } from './sound-server.mjs';
import { launchBrowser } from '../browser/harness.mjs';
import { buildMeshPage, removeMeshPage } from '../browser/mesh-page.mjs';

const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
const PASSWORD = 'host-password-1';
// Silence in the sink reads 0; the fake microphone's beep, levelled, reads far above this.
const HEARD_RMS = 300;

let dir;
let sound;
let started;
let page;
let browser;

const api = h.serverApi;

const js = (value) => JSON.stringify(value);
const shows = (selector) => page.evaluate(`document.querySelector(${js(selector)}) !== null`);
const clickText = (selector, text) => page.evaluate(
  `([...document.querySelectorAll(${js(selector)})].find((b) => b.textContent.trim() === ${js(text)}).click(), true)`,
);

before(async () => {
  dir = await buildMeshPage();
  sound = await startSoundServer();
  started = await h.hostWithServer({
    dist: dir,
    // Only the host reaches the sound server; the browser page plays nothing into it.
    prepare: (user) => { user.env.PULSE_SERVER = sound.server; },
  });
  ({ page } = started);
  browser = await launchBrowser(['--autoplay-policy=no-user-gesture-required', '--disable-features=WebRtcHideLocalIpsWithMdns']);
});

after(async () => {
  await browser?.close();
  // The host ends before the sound server it plays into.
  await started?.stop();
  await sound?.stop();
  if (dir) await removeMeshPage(dir);
});

test('in the host\'s engine the code-unit order of the server\'s ids is their locale-aware order', async () => {
  const mismatches = await page.evaluate(`(() => {
    const russian = new Intl.Collator('ru');
    let mismatches = 0;
    for (let i = 0; i < 2000; i++) {
      const a = crypto.randomUUID();
      const b = crypto.randomUUID();
      const plain = a > b;
      if (plain !== (a.localeCompare(b) > 0) || plain !== (russian.compare(a, b) > 0)) mismatches += 1;
    }
    return mismatches;
  })()`);
  assert.equal(mismatches, 0);
});

test('the host plays the pages\' voices, with the same playback streams through five turn-ons and a second voice', async () => {
  await h.register(page, 'hostvoice');
  const mine = await api('/api/auth/login', null, { username: 'hostvoice', password: PASSWORD });
  const { id } = await api('/api/communities', mine.token, { name: 'Звук' });
  const { code } = await api(`/api/communities/${id}/invite`, mine.token, {});
  const guest = await api('/api/auth/register', null, { username: 'webvoice', password: PASSWORD });
  await api('/api/communities/join', guest.token, { code });
  const second = await api('/api/auth/register', null, { username: 'webvoice2', password: PASSWORD });
  await api('/api/communities/join', second.token, { code });
  const roomId = (await api('/api/bootstrap', guest.token)).rooms.find((room) => room.kind === 'voice' && room.community_id === id).id;

  await h.waitFor(() => shows('.rail button[aria-label="Сервер Звук"]'), 'the community on the rail');
  await page.evaluate(`(document.querySelector('.rail button[aria-label="Сервер Звук"]').click(), true)`);
  await h.waitFor(() => shows('.sidebar .channel'), 'the channels');
  await clickText('.sidebar .channel', 'Голосовой');
  const hostId = (await api('/api/bootstrap', mine.token)).user.id;

  /** A Chromium page in the room as the account behind the token, connected to the host. */
  const join = async (token) => {
    const web = await (await browser.newContext()).newPage();
    await web.goto(`${origin.origin}/index.html`);
    await web.waitForFunction(() => typeof window.startVoice === 'function');
    await web.evaluate((start) => window.startVoice(start.token, start.roomId), { token, roomId });
    await web.waitForFunction((peerId) => window.media.peers.get(peerId)?.pc.connectionState === 'connected', hostId);
    return web;
  };
  const toggle = (web) => web.evaluate(() => window.media.toggleMic());
  const web = await join(guest.token);
  assert.equal(await toggle(web), true);
  assert.ok(await sound.heard(HEARD_RMS) > HEARD_RMS);
  const streams = await sound.playbackStreams();
  assert.ok(streams > 0, 'the host plays the voice into the sink');

  for (let round = 0; round < 5; round++) {
    assert.equal(await toggle(web), false);
    assert.equal(await toggle(web), true);
  }
  assert.ok(await sound.heard(HEARD_RMS) > HEARD_RMS);
  assert.equal(await sound.playbackStreams(), streams);

  // The page mixes its voices: a second one, heard alone and then with the first, plays through
  // the same streams.
  const other = await join(second.token);
  assert.equal(await toggle(web), false);
  assert.equal(await toggle(other), true);
  assert.ok(await sound.heard(HEARD_RMS) > HEARD_RMS);
  assert.equal(await toggle(web), true);
  assert.ok(await sound.heard(HEARD_RMS) > HEARD_RMS);
  assert.equal(await sound.playbackStreams(), streams);
  await web.context().close();
  await other.context().close();
});

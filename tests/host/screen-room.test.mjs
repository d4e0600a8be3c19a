// @ts-check
// The real client inside the host shares its screen through its own dialog to a Chromium page
// in the same voice room: no picker, 720 lines at 720p, the caps on the connection that was
// connected before the share, the picture at the page, and the preview's stop.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';
import { launchBrowser } from '../browser/harness.mjs';
import { buildMeshPage, removeMeshPage } from '../browser/mesh-page.mjs';

const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
const PASSWORD = 'host-password-1';

let dir;
let started;
let page;
let browser;

const api = h.serverApi;

const js = (value) => JSON.stringify(value);
const shows = (selector) => page.evaluate(`document.querySelector(${js(selector)}) !== null`);
const click = (selector, text) => page.evaluate(
  `([...document.querySelectorAll(${js(selector)})].find((b) => b.textContent.trim() === ${js(text)}).click(), true)`,
);

/** Chooses an option the way a user does, so that React sees the change. */
function choose(selector, value) {
  return page.evaluate(`(() => {
    const select = document.querySelector(${js(selector)});
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, ${js(value)});
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  })()`);
}

// Every peer connection the page makes from now on, and what its video sender carries.
const RECORD = `(() => {
  window.connections = [];
  const Plain = window.RTCPeerConnection;
  window.RTCPeerConnection = class extends Plain {
    constructor(...args) { super(...args); window.connections.push(this); }
  };
  window.screenSender = () => {
    const sender = window.connections[0].getSenders().find((s) => s.track && s.track.kind === 'video');
    if (!sender) return null;
    const encoding = (sender.getParameters().encodings || [])[0];
    const { width, height } = sender.track.getSettings();
    return { size: [width, height], caps: encoding ? [encoding.maxBitrate, encoding.maxFramerate] : null };
  };
  return true;
})()`;

before(async () => {
  dir = await buildMeshPage();
  started = await h.hostWithServer({ dist: dir });
  ({ page } = started);
  browser = await launchBrowser(['--disable-features=WebRtcHideLocalIpsWithMdns']);
});

after(async () => {
  await browser?.close();
  await started?.stop();
  if (dir) await removeMeshPage(dir);
});

test('the host\'s page shares through its dialog to a connected peer, capped, and its preview stops it', async () => {
  await h.register(page, 'hostshare');
  const mine = await api('/api/auth/login', null, { username: 'hostshare', password: PASSWORD });
  const { id } = await api('/api/communities', mine.token, { name: 'Экран' });
  const { code } = await api(`/api/communities/${id}/invite`, mine.token, {});
  const guest = await api('/api/auth/register', null, { username: 'webviewer', password: PASSWORD });
  await api('/api/communities/join', guest.token, { code });
  const roomId = (await api('/api/bootstrap', guest.token)).rooms.find((room) => room.kind === 'voice' && room.community_id === id).id;
  const hostId = (await api('/api/bootstrap', mine.token)).user.id;

  await page.evaluate(RECORD);
  await h.waitFor(() => shows('.rail button[aria-label="Сервер Экран"]'), 'the community on the rail');
  await page.evaluate(`(document.querySelector('.rail button[aria-label="Сервер Экран"]').click(), true)`);
  await h.waitFor(() => shows('.sidebar .channel'), 'the channels');
  await click('.sidebar .channel', 'Голосовой');

  const web = await (await browser.newContext()).newPage();
  await web.goto(`${origin.origin}/index.html`);
  await web.waitForFunction(() => typeof window.startVoice === 'function');
  await web.evaluate(({ token, roomId }) => window.startVoice(token, roomId), { token: guest.token, roomId });
  await h.waitFor(() => page.evaluate('window.connections.length === 1 && window.connections[0].connectionState === "connected"'),
    'the host\'s connection to the page');

  await click('button.control-button', 'Показать экран');
  await h.waitFor(() => shows('.share-dialog'), 'the share dialog');
  await choose('select[aria-label="Качество трансляции"]', '720');
  await choose('select[aria-label="FPS трансляции"]', '30');
  await click('.share-dialog button', 'Начать трансляцию');
  await h.waitFor(() => shows('.self-preview'), 'the own preview');
  // Once frames flow, the track reports the frame that fits the asked-for box, with the
  // screen's own shape (1152×720 on a 1600×1000 screen).
  const [width, height] = (await page.evaluate('window.screenSender()')).size;
  assert.ok(height === 720 && width <= 1280, `${width}×${height}`);
  await h.waitFor(async () => js((await page.evaluate('window.screenSender()')).caps) === '[3750000,30]',
    'the caps on the connected peer\'s sender');
  await web.waitForFunction((peerId) => window.events.some((event) => event.type === 'screen' && event.peerId === peerId
    && event.stream?.getVideoTracks()[0]?.muted === false), hostId);

  await click('.self-preview button', 'Остановить');
  await h.waitFor(async () => (await page.evaluate('window.screenSender()')) === null, 'the sender to go');
  assert.equal(await shows('.share-banner'), false);
  await web.waitForFunction((peerId) => window.events.some((event) => event.type === 'screen.available'
    && event.peerId === peerId && event.available === false), hostId);
  await web.context().close();
});

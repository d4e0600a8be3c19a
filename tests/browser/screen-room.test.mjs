// @ts-check
// The screen share of the real client between three pages in one voice room on the development
// server: the dialog's choice, the caps read back from the sender, a viewer that hides and
// watches again, the preview's stop, and the choice kept over a reload. This Chromium gives a new
// sender its encodings at once; the re-cap after negotiation that Chromium 102 needs is shown by
// tests/host/screen-room.test.mjs.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fillSignIn, requestJson, signInPage, startClientSite } from './harness.mjs';

const PASSWORD = 'correct-horse-1';
const AUTO_SCREEN = '--auto-select-desktop-capture-source=Entire screen';
let site;
let server;
let browser;

before(async () => {
  site = await startClientSite({ browserArgs: [AUTO_SCREEN, '--disable-features=WebRtcHideLocalIpsWithMdns'] });
  ({ server, browser } = site);
});

after(() => site?.close());

async function rest(path, token, body) {
  return (await requestJson(server.url, path, token, body)).json;
}

// Every peer connection the page makes, and the ICE user fragment of either description, which
// pairs a connection with the one it talks to in the other page.
function recordConnections() {
  window.connections = [];
  const Plain = window.RTCPeerConnection;
  window.RTCPeerConnection = class extends Plain {
    constructor(...args) {
      super(...args);
      window.connections.push(this);
    }
  };
  window.fragment = (description) => description?.sdp.match(/a=ice-ufrag:(\S+)/)?.[1] ?? null;
}

/**
 * Three accounts in one new server; answers them with the server's and its voice room's names.
 * @typedef {{ name: string, token: string }} Person
 * @returns {Promise<{ users: [Person, Person, Person], community: string, voice: string }>}
 */
async function room() {
  const tag = `scr${process.pid % 1000}x${Date.now() % 100_000}`;
  const users = [];
  for (const letter of ['a', 'b', 'c']) {
    const name = `${tag}${letter}`;
    const { token } = await rest('/api/auth/register', null, { username: name, password: PASSWORD });
    users.push({ name, token });
  }
  const created = await rest('/api/communities', /** @type {{ token: string }} */ (users[0]).token, { name: `Экран ${tag}` });
  const invite = await rest(`/api/communities/${created.id}/invite`, /** @type {{ token: string }} */ (users[0]).token, {});
  for (const user of users.slice(1)) await rest('/api/communities/join', user.token, { code: invite.code });
  const rooms = (await rest('/api/bootstrap', /** @type {{ token: string }} */ (users[0]).token)).rooms;
  const voice = rooms.find((one) => one.kind === 'voice' && one.community_id === created.id);
  return { users: /** @type {[Person, Person, Person]} */ (users), community: `Экран ${tag}`, voice: voice.name };
}

async function signIn(page, user) {
  await signInPage(page, server.url, user.name, PASSWORD);
}

async function joinVoice(page, community, voice) {
  await page.getByRole('button', { name: `Сервер ${community}` }).click();
  await page.locator('.sidebar .channel', { hasText: voice }).click();
}

const wait = (page, fn, arg) => page.waitForFunction(fn, arg);

/** The sharer's connection towards `viewer`: its video sender, caps and transceiver count. */
async function towards(sharer, viewer) {
  const local = await sharer.evaluate(() => window.connections.map((pc) => window.fragment(pc.localDescription)));
  const theirs = await viewer.evaluate((local) => {
    const pc = window.connections.find((one) => local.includes(window.fragment(one.remoteDescription)));
    return window.fragment(pc?.localDescription);
  }, local);
  return sharer.evaluate((theirs) => {
    const pc = window.connections.find((one) => window.fragment(one.remoteDescription) === theirs);
    const sender = pc.getSenders().find((one) => one.track?.kind === 'video');
    const encoding = sender?.getParameters().encodings?.[0];
    return {
      sending: Boolean(sender), transceivers: pc.getTransceivers().length,
      caps: encoding ? [encoding.maxBitrate, encoding.maxFramerate] : null,
    };
  }, theirs);
}

const shareButton = (page) => page.locator('button.control-button[title="Показать экран"]');

const panelPlays = (page) => wait(page, () => {
  const video = /** @type {HTMLVideoElement | null} */ (document.querySelector('.screen-panel video'));
  return video !== null && /** @type {MediaStream | null} */ (video.srcObject)?.getVideoTracks()[0]?.muted === false;
});

describe('sharing a screen in a voice room', () => {
  test('A shares to B and C; B hides and watches again; the preview\'s stop ends it; a reload keeps the choice', async () => {
    const { users, community, voice } = await room();
    const pages = [];
    for (const user of users) {
      const context = await browser.newContext();
      await context.addInitScript(recordConnections);
      const page = await context.newPage();
      await signIn(page, user);
      await joinVoice(page, community, voice);
      pages.push(page);
    }
    const [a, b, c] = pages;
    for (const page of pages) {
      await wait(page, () => window.connections.filter((pc) => pc.connectionState === 'connected').length === 2);
    }

    await shareButton(a).click();
    await a.getByLabel('Качество трансляции').selectOption('720');
    await a.getByLabel('FPS трансляции').selectOption('30');
    await a.getByRole('button', { name: 'Начать трансляцию' }).click();
    await a.locator('.self-preview').waitFor();
    await a.locator('.share-banner').waitFor();
    await wait(a, () => window.connections.every((pc) => {
      const sender = pc.getSenders().find((one) => one.track?.kind === 'video');
      return sender?.getParameters().encodings?.[0]?.maxFramerate === 30;
    }));
    for (const viewer of [b, c]) {
      await panelPlays(viewer);
      assert.deepEqual((await towards(a, viewer)).caps, [3_750_000, 30]);
    }
    const before = await towards(a, b);

    // B hides: A stops sending to B only, and B is invited again.
    await b.locator('.screen-panel').getByTitle('Прекратить просмотр').click();
    await wait(b, () => document.querySelector('.screen-panel') === null);
    const invitation = b.locator('.stream-invite', { hasText: `${users[0].name} показывает экран` });
    await invitation.waitFor();
    await wait(a, () => window.connections.filter((pc) => pc.getSenders().some((one) => one.track?.kind === 'video')).length === 1);
    assert.equal((await towards(a, b)).sending, false);
    assert.equal((await towards(a, c)).sending, true);
    assert.equal(await c.locator('.screen-panel video').count(), 1);

    // B watches again on the same transceiver.
    await invitation.getByRole('button', { name: 'Смотреть трансляцию' }).click();
    await panelPlays(b);
    const again = await towards(a, b);
    assert.equal(again.sending, true);
    assert.equal(again.transceivers, before.transceivers);

    // The preview's stop ends the share everywhere.
    await a.locator('.self-preview').getByRole('button', { name: 'Остановить' }).click();
    await a.locator('.self-preview').waitFor({ state: 'detached' });
    assert.equal(await a.locator('.share-banner').count(), 0);
    await wait(a, () => window.connections.every((pc) => !pc.getSenders().some((one) => one.track?.kind === 'video')));
    for (const viewer of [b, c]) {
      await wait(viewer, () => document.querySelector('.screen-panel') === null && document.querySelector('.stream-invite') === null);
    }
    assert.equal(await shareButton(a).isEnabled(), true);

    // The stored choice opens the dialog after a reload.
    await a.reload();
    const signInForm = a.getByLabel('Имя пользователя');
    await a.locator('.app').or(signInForm).first().waitFor();
    if (await signInForm.count() > 0) await fillSignIn(a, users[0].name, PASSWORD);
    await joinVoice(a, community, voice);
    await shareButton(a).click();
    assert.deepEqual([await a.getByLabel('Качество трансляции').inputValue(), await a.getByLabel('FPS трансляции').inputValue()], ['720', '30']);
    await a.getByRole('button', { name: 'Отмена' }).click();
  });
});

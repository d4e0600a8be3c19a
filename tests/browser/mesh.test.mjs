// @ts-check
// The voice mesh end to end: pages running the real session and peer mesh in Debian's Chromium
// with fake microphones, against the development server.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { requestJson, startClientSite } from './harness.mjs';
import { buildMeshPage, countMedia, tapOutputs } from './mesh-page.mjs';

const PASSWORD = 'password-123';
// Silence reads 0; the fake microphone's beep reads far above this root-mean-square level.
const HEARD_RMS = 0.01;

let site;
let server;
let browser;
let counter = 0;

before(async () => {
  site = await startClientSite({
    build: buildMeshPage, browserArgs: ['--autoplay-policy=no-user-gesture-required', '--disable-features=WebRtcHideLocalIpsWithMdns'],
  });
  ({ server, browser } = site);
});

after(() => site?.close());

async function rest(path, token, body) {
  return (await requestJson(server.url, path, token, body)).json;
}

/**
 * `count` accounts in one community; answers them and its voice room's id.
 * @param {number} count  two or more
 * @returns {Promise<{ users: [Account, Account, ...Account[]], roomId: string }>}
 * @typedef {{ token: string, id: string }} Account
 */
async function community(count) {
  const users = [];
  for (let i = 0; i < count; i++) {
    counter += 1;
    const username = `mesh${counter}x${process.pid % 1000}`;
    const { token } = await rest('/api/auth/register', null, { username, password: PASSWORD });
    users.push({ token, id: (await rest('/api/bootstrap', token)).user.id });
  }
  const created = await rest('/api/communities', /** @type {{ token: string }} */ (users[0]).token, { name: 'Голос' });
  const invite = await rest(`/api/communities/${created.id}/invite`, /** @type {{ token: string }} */ (users[0]).token, {});
  for (const user of users.slice(1)) await rest('/api/communities/join', user.token, { code: invite.code });
  const rooms = (await rest('/api/bootstrap', /** @type {{ token: string }} */ (users[0]).token)).rooms;
  return { users: /** @type {[Account, Account, ...Account[]]} */ (users), roomId: rooms.find((room) => room.kind === 'voice' && room.community_id === created.id).id };
}

async function openVoice(user, roomId) {
  const context = await browser.newContext();
  await context.addInitScript(countMedia);
  await context.addInitScript(tapOutputs);
  const page = await context.newPage();
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction(() => typeof window.startVoice === 'function');
  await page.evaluate(({ token, roomId }) => window.startVoice(token, roomId), { token: user.token, roomId });
  await page.waitForFunction(() => window.events.some((event) => event.type === 'room.joined'));
  return { ...user, page };
}

const connected = (page, peerIds) => page.waitForFunction((ids) => ids.every(
  (id) => window.media.peers.get(id)?.pc.connectionState === 'connected'), peerIds);

// Four pages decode twelve voices; on two busy cores the first sound can take more than the usual minute.
const HEAR_MS = 120_000;

/** Waits until the page hears every one of the peers anew; a timeout says what it did hear. */
async function hears(page, peerIds) {
  await page.evaluate(() => { window.heard = {}; });
  try {
    await page.waitForFunction(({ ids, level }) => ids.every((id) => (window.heard[id] ?? 0) > level),
      { ids: peerIds, level: HEARD_RMS }, { timeout: HEAR_MS });
  } catch {
    const heard = await page.evaluate(() => JSON.stringify(window.heard)).catch(() => 'unreadable');
    throw new Error(`peers ${peerIds.join(', ')} not all heard within ${HEAR_MS / 1000} s; heard ${heard}`);
  }
}

const toggle = (page) => page.evaluate(() => window.media.toggleMic());

// Long enough to take in several of the fake microphone's beeps.
const LISTEN_MS = 2_500;
/** @returns {Promise<{ speakers: number, devices: Record<string, number> }>} */
const played = (page) => page.evaluate((ms) => window.loudestPlayed(ms), LISTEN_MS);
/** Applies a change of the page's audio settings; answers the error's text, or null. */
const configure = (page, change) => page.evaluate((next) => window.media.configureAudio({ ...window.media.audioSettings(), ...next })
  .then(() => null, (error) => String(error)), change);
const census = (page) => page.evaluate(() => window.census());

describe('the voice mesh between pages', () => {
  test('two pages: glare, five toggles without growth, leave and return, a server restart', async () => {
    const { users: [ann, bob], roomId } = await community(2);
    const a = await openVoice(ann, roomId);
    const b = await openVoice(bob, roomId);
    await connected(a.page, [bob.id]);
    await connected(b.page, [ann.id]);

    // Both turn their microphones on at once: both offers collide.
    assert.deepEqual(await Promise.all([toggle(a.page), toggle(b.page)]), [true, true]);
    await hears(a.page, [bob.id]);
    await hears(b.page, [ann.id]);
    const before = await census(b.page);

    for (let round = 0; round < 5; round++) {
      assert.equal(await toggle(a.page), false);
      assert.equal(await toggle(a.page), true);
    }
    await hears(b.page, [ann.id]);
    assert.deepEqual(await census(b.page), before);
    assert.deepEqual(before.peers[ann.id], { state: 'connected', transceivers: 1, voices: 1 });

    // Leaving drops the peer on both sides; returning builds the pair anew.
    await a.page.evaluate(() => window.session.leaveRoom());
    await b.page.waitForFunction((id) => !window.media.peers.has(id), ann.id);
    await a.page.evaluate((roomId) => window.session.joinRoom(roomId), roomId);
    await connected(a.page, [bob.id]);
    assert.equal(await toggle(a.page), true);
    await hears(b.page, [ann.id]);
    await hears(a.page, [bob.id]);

    // The microphones stay on through the loss of the server; the pages rejoin and hear again.
    await server.close();
    await a.page.waitForFunction(() => window.media.peers.size === 0);
    await server.listen();
    await connected(a.page, [bob.id]);
    await connected(b.page, [ann.id]);
    await hears(a.page, [bob.id]);
    await hears(b.page, [ann.id]);
    await a.page.context().close();
    await b.page.context().close();
  });

  test('two pages: what a page plays follows the volume, deafening, automatic level and the output choice', async () => {
    const { users: [ann, bob], roomId } = await community(2);
    const a = await openVoice(ann, roomId);
    const b = await openVoice(bob, roomId);
    await connected(b.page, [ann.id]);
    assert.equal(await toggle(a.page), true);
    await hears(b.page, [ann.id]);

    const full = (await played(b.page)).speakers;
    assert.ok(full > HEARD_RMS, `the voice plays on the default output (${full})`);
    await b.page.evaluate((id) => window.media.setPeerVolume(id, 0.25), ann.id);
    const quarter = (await played(b.page)).speakers;
    assert.ok(quarter > 0.12 * full && quarter < 0.5 * full, `at volume 0.25: ${quarter} of ${full}`);
    await b.page.evaluate((id) => window.media.setPeerVolume(id, 1), ann.id);

    await b.page.evaluate(() => window.media.setDeafened(true));
    assert.deepEqual(await played(b.page), { speakers: 0, devices: {} });
    await b.page.evaluate(() => window.media.setDeafened(false));
    assert.ok((await played(b.page)).speakers > HEARD_RMS, 'undeafened');

    assert.equal(await configure(b.page, { autoLevel: false }), null);
    assert.ok((await played(b.page)).speakers > HEARD_RMS, 'automatic level off');
    assert.equal(await configure(b.page, { autoLevel: true }), null);

    // A chosen device: one element plays every voice there, and the default output falls silent.
    const device = await b.page.evaluate(async () => (await navigator.mediaDevices.enumerateDevices())
      .find((info) => info.kind === 'audiooutput' && info.deviceId !== 'default')?.deviceId);
    assert.ok(device, 'a fake output device');
    assert.equal(await configure(b.page, { outputId: device }), null);
    const chosen = await played(b.page);
    assert.equal(chosen.speakers, 0);
    assert.deepEqual(Object.keys(chosen.devices), [device]);
    assert.ok((chosen.devices[device] ?? 0) > HEARD_RMS, `on the chosen device: ${chosen.devices[device]}`);
    // A device that is not there fails, naming the step, and the voices play on the default output meanwhile.
    const absent = await b.page.evaluate(() => `Error: ${window.absentText('audiooutput')}`);
    assert.equal(await configure(b.page, { outputId: 'no-such-output' }), absent);
    const meanwhile = await played(b.page);
    assert.ok(meanwhile.speakers > HEARD_RMS && Object.keys(meanwhile.devices).length === 0, `on the default output: ${JSON.stringify(meanwhile)}`);
    assert.equal(await configure(b.page, { outputId: device }), null);
    assert.ok(((await played(b.page)).devices[device] ?? 0) > HEARD_RMS, 'on the chosen device again');
    assert.equal(await configure(b.page, { outputId: '' }), null);
    const back = await played(b.page);
    assert.ok(back.speakers > HEARD_RMS && Object.keys(back.devices).length === 0, `back on the default output: ${JSON.stringify(back)}`);
    await a.page.context().close();
    await b.page.context().close();
  });

  test('four pages: six pairs connected, each page hears its three peers', async () => {
    const { users, roomId } = await community(4);
    const pages = [];
    for (const user of users) pages.push(await openVoice(user, roomId));
    const others = (me) => users.filter((user) => user.id !== me.id).map((user) => user.id);
    for (const member of pages) await connected(member.page, others(member));
    assert.deepEqual(await Promise.all(pages.map((member) => toggle(member.page))), [true, true, true, true]);
    for (const member of pages) await hears(member.page, others(member));
    for (const member of pages) {
      const { peers } = await census(member.page);
      assert.deepEqual(Object.keys(peers).sort(), others(member).sort());
    }
    for (const member of pages) await member.page.context().close();
  });
});

// @ts-check
// Peer-to-peer files end to end: pages running the real session, peer mesh and transfers in
// Debian's Chromium against the development server. Outside the host a received file is saved
// as a download.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { requestJson, startClientSite } from './harness.mjs';
import { buildFilesPage } from './files-page.mjs';

const PASSWORD = 'password-123';
const MiB = 1 << 20;

let site;
let server;
let browser;
let counter = 0;

before(async () => {
  site = await startClientSite({ build: buildFilesPage, browserArgs: ['--disable-features=WebRtcHideLocalIpsWithMdns'] });
  ({ server, browser } = site);
});

after(() => site?.close());

async function rest(path, token, body) {
  return (await requestJson(server.url, path, token, body)).json;
}

/** Two accounts in one community; answers them and its voice room's id. */
async function pair() {
  const users = [];
  for (let i = 0; i < 2; i++) {
    counter += 1;
    const username = `file${counter}x${process.pid % 1000}`;
    const { token } = await rest('/api/auth/register', null, { username, password: PASSWORD });
    users.push({ token, name: username, id: (await rest('/api/bootstrap', token)).user.id });
  }
  const created = await rest('/api/communities', /** @type {{ token: string }} */ (users[0]).token, { name: 'Файлы' });
  const invite = await rest(`/api/communities/${created.id}/invite`, /** @type {{ token: string }} */ (users[0]).token, {});
  await rest('/api/communities/join', /** @type {{ token: string }} */ (users[1]).token, { code: invite.code });
  const rooms = (await rest('/api/bootstrap', /** @type {{ token: string }} */ (users[0]).token)).rooms;
  const roomId = rooms.find((room) => room.kind === 'voice' && room.community_id === created.id).id;
  const [ann, bob] = await Promise.all(users.map((user) => openVoice(user, roomId)));
  await channelsOpen(ann, bob);
  return { ann, bob, roomId };
}

/** Waits until each side has an open data channel to the other. */
async function channelsOpen(ann, bob) {
  for (const [side, other] of [[ann, bob], [bob, ann]]) {
    await side.page.waitForFunction((id) => {
      try { window.media.channel(id); return true; } catch { return false; }
    }, other.id);
  }
}

async function openVoice(user, roomId) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction(() => typeof window.startVoice === 'function');
  await page.evaluate(({ token, roomId }) => window.startVoice(token, roomId), { token: user.token, roomId });
  await page.waitForFunction(() => window.receivedFrames.includes('room.joined'));
  return { ...user, page, close: () => context.close() };
}

/** Accepts the shown offer and answers the SHA-256 of the download it becomes. */
async function acceptedDigest(page, timeout) {
  const download = page.waitForEvent('download', { timeout });
  await page.evaluate(() => window.answer(true));
  return createHash('sha256').update(await readFile(await (await download).path())).digest('hex');
}

const offerShown = (page) => page.waitForFunction(() => window.files().incomingFile !== null);
const errors = (page) => page.evaluate(() => window.errors());
const notices = (page) => page.evaluate(() => window.notices);
/** Waits until the page's newest transfer line reads `text`. */
const lastLine = (page, text) => page.waitForFunction((line) => window.lastLine() === line, text);

describe('files between two pages', () => {
  test('64 MiB arrive as a download with the source\'s SHA-256', async () => {
    const { ann, bob } = await pair();
    try {
      const digest = await ann.page.evaluate(({ id, size }) => window.sendFile(id, size), { id: bob.id, size: 64 * MiB });
      assert.equal(await ann.page.evaluate(() => window.lastLine()), `pattern.bin · для ${bob.name}: Ожидаем принятия`);
      await offerShown(bob.page);
      assert.equal(await acceptedDigest(bob.page, 240_000), digest);
      assert.equal(await bob.page.evaluate(() => window.lastLine()), `pattern.bin · от ${ann.name}: Файл получен`);
      await lastLine(ann.page, `pattern.bin · для ${bob.name}: Передача завершена`);
      assert.deepEqual([await errors(ann.page), await notices(ann.page)], [[], []]);
      assert.deepEqual([await errors(bob.page), await notices(bob.page)], [[], []]);
    } finally {
      await ann.close();
      await bob.close();
    }
  });

  test('an offer the receiver\'s dropped connection took closes its dialog; the re-offer completes', async () => {
    const { ann, bob } = await pair();
    try {
      await ann.page.evaluate(({ id }) => window.sendFile(id, 1000), { id: bob.id });
      await offerShown(bob.page);
      // Bob's server link drops: his session forgets the offer and his dialog closes; he comes back.
      await bob.page.evaluate(() => window.session.ws.close());
      await bob.page.waitForFunction(() => window.files().incomingFile === null);
      await lastLine(ann.page, `pattern.bin · для ${bob.name}: Передача файла прервана при потере связи`);
      await channelsOpen(ann, bob);
      const digest = await ann.page.evaluate(({ id, size }) => window.sendFile(id, size), { id: bob.id, size: 3 * MiB + 5 });
      await offerShown(bob.page);
      assert.equal(await bob.page.evaluate(() => window.held()), 1);
      assert.equal(await acceptedDigest(bob.page, 120_000), digest);
      await lastLine(ann.page, `pattern.bin · для ${bob.name}: Передача завершена`);
      assert.deepEqual(await notices(ann.page), [`pattern.bin · для ${bob.name}: Передача файла прервана при потере связи`]);
      // Bob's own link went, not Ann: his notice does not say she left.
      assert.deepEqual(await notices(bob.page), [`pattern.bin · от ${ann.name}: Передача файла прервана при потере связи`]);
    } finally {
      await ann.close();
      await bob.close();
    }
  });

  test('the channel view sends to the bottom bar\'s peer after a direct chat was open', async () => {
    const { ann, bob } = await pair();
    try {
      // A direct chat with someone who is not in the room, then the rail's community button.
      await ann.page.evaluate(() => window.openDirect({ id: 'carol-elsewhere', username: 'carol' }));
      await ann.page.evaluate(() => window.leaveHome());
      await ann.page.evaluate((id) => window.selectPeer(id), bob.id);
      const digest = await ann.page.evaluate(() => window.pickFile(200_000));
      assert.equal(await ann.page.evaluate(() => window.files().fileRecipient), bob.id);
      await ann.page.evaluate(() => window.sendChosen());
      await offerShown(bob.page);
      assert.equal(await acceptedDigest(bob.page, 60_000), digest);
      assert.deepEqual(await errors(ann.page), []);
    } finally {
      await ann.close();
      await bob.close();
    }
  });

  test('a declined file reads as declined at the sender', async () => {
    const { ann, bob } = await pair();
    try {
      await ann.page.evaluate(({ id }) => window.sendFile(id, 1000), { id: bob.id });
      await offerShown(bob.page);
      await bob.page.evaluate(() => window.answer(false));
      await lastLine(ann.page, `pattern.bin · для ${bob.name}: Собеседник отклонил файл`);
      assert.deepEqual(await notices(ann.page), [`pattern.bin · для ${bob.name}: Собеседник отклонил файл`]);
    } finally {
      await ann.close();
      await bob.close();
    }
  });

  test('the sender leaving mid-file: each side tells its end once, and nothing is downloaded', async () => {
    const { ann, bob } = await pair();
    try {
      let downloads = 0;
      bob.page.on('download', () => { downloads += 1; });
      await ann.page.evaluate(({ id }) => window.sendFile(id, 48 * 1024 * 1024), { id: bob.id });
      await offerShown(bob.page);
      await bob.page.evaluate(() => window.answer(true));
      await bob.page.waitForFunction(() => /: ([1-9]\d*)%$/.test(window.lastLine()), null, { timeout: 60_000 });
      await ann.page.evaluate(() => window.session.leaveRoom());
      await lastLine(ann.page, `pattern.bin · для ${bob.name}: Передача файла прервана при потере связи`);
      await lastLine(bob.page, `pattern.bin · от ${ann.name}: Передача файла прервана`);
      await bob.page.waitForFunction((id) => !window.media.peers.has(id), ann.id);
      await bob.page.waitForTimeout(500);
      assert.equal(downloads, 0);
      // The pump's own failure after the lost link adds no notice.
      assert.deepEqual(await notices(ann.page), [`pattern.bin · для ${bob.name}: Передача файла прервана при потере связи`]);
      assert.deepEqual(await notices(bob.page), [`pattern.bin · от ${ann.name}: Передача файла прервана`]);
      assert.deepEqual([await errors(ann.page), await errors(bob.page)], [[], []]);
    } finally {
      await ann.close();
      await bob.close();
    }
  });

  test('a peer speaking the protocol itself: a byte past its offer, then a flood past the window', async () => {
    const { ann, bob } = await pair();
    try {
      let downloads = 0;
      bob.page.on('download', () => { downloads += 1; });
      const speak = (frames) => ann.page.evaluate(({ id, frames }) => {
        const channel = window.media.channel(id);
        for (const frame of frames) channel.send(typeof frame === 'number' ? new Uint8Array(frame) : JSON.stringify(frame));
      }, { id: bob.id, frames });
      await speak([{ kind: 'file.offer', id: 't1', name: 'short.bin', size: 10 }]);
      await offerShown(bob.page);
      await bob.page.evaluate(() => window.answer(true));
      // The end comes after the transfer is gone: it matches nothing and shows nothing.
      await speak([11, { kind: 'file.end', id: 't1' }]);
      await bob.page.waitForFunction(() => window.notices.length >= 1);
      // A sender ignoring acknowledgements into a store slower than the channel.
      await speak([{ kind: 'file.offer', id: 't2', name: 'flood.bin', size: 64 * MiB }]);
      await offerShown(bob.page);
      await bob.page.evaluate(() => window.acceptSlowly());
      await speak(Array.from({ length: 64 }, () => 16_384));
      await bob.page.waitForFunction(() => window.notices.length >= 2);
      await bob.page.waitForTimeout(500);
      assert.deepEqual(await notices(bob.page), [`short.bin · от ${ann.name}: Слишком большой файл`, `flood.bin · от ${ann.name}: Слишком большой файл`]);
      assert.deepEqual(await errors(bob.page), []);
      assert.equal(await bob.page.evaluate(() => window.held()), 0);
      assert.equal(downloads, 0);
    } finally {
      await ann.close();
      await bob.close();
    }
  });
});

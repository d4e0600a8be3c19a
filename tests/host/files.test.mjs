// @ts-check
// Peer-to-peer files into the real host (Chromium 102) against the development server: a
// browser page sends, the host's incoming-file dialog accepts, the test answers the host's
// real save dialog, and the file on disk is checked. A file is received into a temporary
// beside the picked path and renamed over it only when whole.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import * as h from './harness.mjs';
import { beyondBaseline, launchBrowser } from '../browser/harness.mjs';
import { buildFilesPage } from '../browser/files-page.mjs';
import { rm } from 'node:fs/promises';

const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
const PASSWORD = 'host-password-1';
const SAVE_TITLE = 'Куда сохранить файл?';
const MiB = 1 << 20;
const FLOOD_ALLOWANCE_MS = 10_000;

let dir;
let started;
let browser;
let user;
let page;
let web;
let hostId;
let roomId;
let again;
let communityCode;

const api = h.serverApi;

const js = (value) => JSON.stringify(value);
const shows = (selector) => page.evaluate(`document.querySelector(${js(selector)}) !== null`);
/** The host's newest transfer line. */
const line = () => page.evaluate(`[...document.querySelectorAll('.transfer-progress')].at(-1)?.textContent.trim() ?? ''`);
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
  communityCode = code;
  const guest = await api('/api/auth/register', null, { username: 'webfiles', password: PASSWORD });
  await api('/api/communities/join', guest.token, { code });
  const bootstrap = await api('/api/bootstrap', guest.token);
  roomId = bootstrap.rooms.find((room) => room.kind === 'voice' && room.community_id === id).id;

  await h.waitFor(() => shows('.rail button[aria-label="Сервер Файлы"]'), 'the community on the rail');
  await page.evaluate(`(document.querySelector('.rail button[aria-label="Сервер Файлы"]').click(), true)`);
  await h.waitFor(() => shows('.sidebar .channel'), 'the channels');
  await clickText('.sidebar .channel', 'Голосовой');

  web = await (await browser.newContext()).newPage();
  await web.goto(`${origin.origin}/index.html`);
  await web.waitForFunction(() => typeof window.startVoice === 'function');
  await web.evaluate(({ token, roomId }) => window.startVoice(token, roomId), { token: guest.token, roomId });
  await channelToHost();
});

function channelToHost() {
  return web.waitForFunction((peer) => {
    try { window.media.channel(peer); return true; } catch { return false; }
  }, hostId);
}

/** The browser page back in the voice room after it left. */
async function rejoin() {
  await web.evaluate((room) => window.session.joinRoom(room), roomId);
  await channelToHost();
}

const partialOf = (path) => join(path, '..', `.quorvane-part-${path.split('/').pop()}`);
/** How many bytes the file at `path` holds, 0 while there is none (or it is being renamed). */
const storedBytes = (path) => {
  try {
    return statSync(path).size;
  } catch {
    return 0;
  }
};
const leftovers = (folder) => readdirSync(folder).filter((name) => name.startsWith('.quorvane-part-'));
/** The receiver's progress once it reached `least` percent. */
const progressed = (least) => h.waitFor(async () => {
  const match = /^pattern\.bin · от webfiles: (\d+)%$/.exec(await line());
  return match !== null && Number(match[1]) >= least;
}, `progress of ${least}%`, 120_000);

after(async () => {
  await again?.stop();
  await browser?.close();
  await started?.stop();
  if (dir) await rm(dir, { recursive: true, force: true });
});

/** A second browser page of another member, in the voice room with an open channel to the host. */
async function secondMember(username) {
  const guest = await api('/api/auth/register', null, { username, password: PASSWORD });
  await api('/api/communities/join', guest.token, { code: communityCode });
  const other = await (await browser.newContext()).newPage();
  await other.goto(`${origin.origin}/index.html`);
  await other.waitForFunction(() => typeof window.startVoice === 'function');
  await other.evaluate(({ token, roomId }) => window.startVoice(token, roomId), { token: guest.token, roomId });
  await other.waitForFunction((peer) => {
    try { window.media.channel(peer); return true; } catch { return false; }
  }, hostId);
  return other;
}

/** Clicks the button under `selector` whose text is `label` with the X pointer, as the user does. */
async function xClick(selector, label) {
  const at = await page.evaluate(`(() => {
    const box = [...document.querySelectorAll(${js(selector)})].find((b) => b.textContent.trim() === ${js(label)}).getBoundingClientRect();
    return [Math.round((box.x + box.width / 2) * devicePixelRatio), Math.round((box.y + box.height / 2) * devicePixelRatio)];
  })()`);
  const window = await h.mainWindowShown();
  await h.xdotool('windowactivate', '--sync', window);
  await h.xdotool('mousemove', '--window', window, at[0], at[1]);
  await h.xdotool('click', '1');
}

/** Answers the host's open save dialog with `path`. */
async function savePath(dialog, path) {
  // A dialog still listing its folder on a busy machine may lose what is typed: it is typed again
  // until the dialog goes or asks whether to replace.
  for (let attempt = 1; ; attempt += 1) {
    await h.xdotool('windowactivate', '--sync', dialog);
    await h.xdotool('key', '--clearmodifiers', 'ctrl+a');
    await h.xdotool('type', '--clearmodifiers', '--delay', '20', path);
    // The field's completion follows the typing from the folder's listing; Return waits for it.
    await new Promise((resolve) => setTimeout(resolve, 300));
    await h.xdotool('key', '--clearmodifiers', 'Return');
    const end = Date.now() + 15_000;
    while (Date.now() < end) {
      const shown = await h.visibleWindows(SAVE_TITLE);
      if (!shown.includes(dialog) || shown.length > 1) return;
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    if (attempt === 3) throw new Error(`the save dialog took no path in ${attempt} attempts`);
  }
}

/** Offers a file from the browser page and waits for the host's dialog. */
async function offer(size) {
  const digest = await web.evaluate(({ id, size }) => window.sendFile(id, size), { id: hostId, size });
  await h.waitFor(() => shows('.modal .file-info'), 'the incoming-file dialog');
  return digest;
}

/** Accepts in the host's dialog and answers the save dialog with a path, or cancels it. */
async function accept(path, { replace = false } = {}) {
  await clickText('.modal button', 'Принять');
  const dialog = await h.waitFor(async () => (await h.visibleWindows(SAVE_TITLE))[0], 'the save dialog');
  if (path === null) {
    await h.xdotool('windowactivate', '--sync', dialog);
    await h.xdotool('key', '--clearmodifiers', 'Escape');
    return;
  }
  await savePath(dialog, path);
  if (!replace) return;
  // The dialog asks before it picks an existing file.
  const question = await h.waitFor(async () => (await h.visibleWindows(SAVE_TITLE)).find((id) => id !== dialog),
    'the question whether to replace');
  await h.xdotool('windowactivate', '--sync', question);
  // The question's default button is "no" and its labels are translated: one Tab reaches the other.
  await h.xdotool('key', '--clearmodifiers', 'Tab');
  await h.xdotool('key', '--clearmodifiers', 'space');
}

test('a 64 MiB file from a browser page lands at the picked path with the source\'s SHA-256', async () => {
  const downloads = join(user.home, 'Downloads');
  mkdirSync(downloads, { recursive: true });
  const picked = join(downloads, 'received.bin');
  const digest = await offer(64 * MiB);
  await accept(picked);
  await h.waitWhileProgressing(async () => (await line()) === 'pattern.bin · от webfiles: Сохранён файл',
    () => [partialOf(picked), picked].map(storedBytes), 'the saved status');
  assert.equal(createHash('sha256').update(readFileSync(picked)).digest('hex'), digest);
  assert.deepEqual(leftovers(downloads), []);
  await web.waitForFunction(() => window.lastLine() === 'pattern.bin · для hostfiles: Передача завершена');
});

test('a cancelled save dialog declines the offer', async () => {
  const noticesBefore = await web.evaluate(() => window.notices.length);
  await offer(1000);
  await accept(null);
  await web.waitForFunction((count) => window.notices.length > count, noticesBefore);
  assert.deepEqual((await web.evaluate(() => window.notices)).slice(noticesBefore), ['pattern.bin · для hostfiles: Собеседник отклонил файл']);
  assert.equal(await shows('.modal .file-info'), false);
});

test('a member\'s 20,000 frames that are no message raise nothing, and an honest offer shows about as soon as without them', async () => {
  // When the host's dialog shows, by the page's clock (the machine's, as the test's).
  await page.evaluate(`(() => {
    window.offerShownAt = null;
    window.toastSeen = false;
    new MutationObserver(() => {
      window.toastSeen ||= document.querySelector('.toast') !== null;
      if (window.offerShownAt === null && document.querySelector('.modal .file-info')) window.offerShownAt = Date.now();
    }).observe(document.body, { subtree: true, childList: true });
    return true;
  })()`);
  /** How long after `count` such frames an honest offer shows; the offer is declined. */
  const offerShownAfter = async (count) => {
    await page.evaluate('window.offerShownAt = null');
    const sentAt = await web.evaluate(({ peer, count }) => {
      const channel = window.media.channel(peer);
      const frames = ['{oops', 'null', '', '{"kind":"file.offer"'];
      for (let i = 0; i < count; i += 1) channel.send(/** @type {string} */ (frames[i % frames.length]));
      return Date.now();
    }, { peer: hostId, count });
    await offer(1000);
    const shownAfter = Number(await page.evaluate('window.offerShownAt')) - sentAt;
    await clickText('.modal button', 'Отклонить');
    await h.waitFor(async () => !(await shows('.modal .file-info')), 'the dialog closed');
    return shownAfter;
  };
  // The same offer without the frames, on this machine as busy as it is now; handling them is
  // work of the page's, which two loaded cores stretch to seconds (3.6 s seen), while a frame
  // that raises something costs far more (a toast each: 23.8 s on a quiet machine).
  const baseline = await offerShownAfter(0);
  const flooded = await offerShownAfter(20_000);
  assert.deepEqual({ late: beyondBaseline(flooded, baseline, FLOOD_ALLOWANCE_MS), toast: await page.evaluate('window.toastSeen') }, { late: null, toast: false });
});

test('an offer accepted while its save dialog is open is answered to the end; an offer that came meanwhile shows after it', async () => {
  const other = await secondMember('webfiles2');
  try {
    const downloads = join(user.home, 'Downloads');
    mkdirSync(downloads, { recursive: true });
    const picked = join(downloads, 'twenty.bin');
    const noticesBefore = await web.evaluate(() => window.notices.length);
    const digest = await offer(20 * MiB);
    await xClick('.modal button', 'Принять');
    const dialog = await h.waitFor(async () => (await h.visibleWindows(SAVE_TITLE))[0], 'the save dialog');
    // The other member offers while the dialog is open; a request after it on the same channel,
    // refused, shows that the host took the offer.
    await other.evaluate(({ id }) => {
      window.denied = new Promise((resolve) => window.media.channel(id).addEventListener('message', (event) => {
        if (typeof event.data === 'string' && JSON.parse(event.data).kind === 'control.denied') resolve(true);
      }));
      return window.sendFile(id, 1000);
    }, { id: hostId });
    await other.evaluate((id) => window.media.channel(id).send(JSON.stringify({ kind: 'control.request' })), hostId);
    await other.evaluate(() => window.denied);
    assert.equal(await page.evaluate(`document.querySelector('.modal b')?.textContent`), 'webfiles', 'the dialog stays on the accepted offer');
    await savePath(dialog, picked);
    await h.waitWhileProgressing(async () => existsSync(picked) && storedBytes(picked) === 20 * MiB,
      () => [partialOf(picked), picked].map(storedBytes), 'the whole file at the picked path');
    await web.waitForFunction(() => window.lastLine() === 'pattern.bin · для hostfiles: Передача завершена');
    // The offer that came meanwhile is the one the dialog shows now.
    await h.waitFor(() => page.evaluate(`document.querySelector('.modal b')?.textContent === 'webfiles2'`), 'the newer offer shown');
    assert.equal(createHash('sha256').update(readFileSync(picked)).digest('hex'), digest);
    assert.deepEqual((await web.evaluate(() => window.notices)).slice(noticesBefore).filter((text) => text.includes('отклонил')), []);
    await clickText('.modal button', 'Отклонить');
    await other.waitForFunction(() => window.lastLine() === 'pattern.bin · для hostfiles: Собеседник отклонил файл');
  } finally {
    await other.context().close();
  }
});

test('the sender leaving mid-file leaves nothing at the picked path', async () => {
  const picked = join(user.home, 'Downloads', 'partial.bin');
  await offer(48 * MiB);
  await accept(picked);
  await h.waitFor(async () => /^pattern\.bin · от webfiles: [1-9]\d*%$/.test(await line()), 'progress', 60_000);
  await web.evaluate(() => window.session.leaveRoom());
  await h.waitFor(async () => !existsSync(picked), 'the partial file removed');
});

test('a transfer that fails at 50 % leaves the replaced file as it was, and the receiver is told', async () => {
  await rejoin();
  const downloads = join(user.home, 'Downloads');
  const keep = join(downloads, 'keep.txt');
  writeFileSync(keep, 'the old bytes\n');
  // The sender's channel passes 9 of the 16 MiB and drops the rest, so the receiver stays past
  // half way (until the sender's acknowledgement wait runs out) however slowly it is looked at.
  await web.evaluate((limit) => {
    const send = RTCDataChannel.prototype.send;
    let sent = 0;
    RTCDataChannel.prototype.send = function (data) {
      if (typeof data !== 'string') sent += data.byteLength ?? data.size ?? 0;
      if (sent > limit) return undefined;
      return send.call(this, data);
    };
    window.unstall = () => { RTCDataChannel.prototype.send = send; };
  }, 9 * MiB);
  await offer(16 * MiB);
  await accept(keep, { replace: true });
  await progressed(50);
  assert.equal(existsSync(partialOf(keep)), true, 'the temporary beside it');
  assert.equal(readFileSync(keep, 'utf8'), 'the old bytes\n');
  await web.evaluate(() => { window.session.leaveRoom(); window.unstall(); });
  await h.waitFor(async () => (await line()) === 'pattern.bin · от webfiles: Передача файла прервана', 'the abort in its line');
  await h.waitFor(() => !existsSync(partialOf(keep)), 'the temporary removed');
  assert.equal(readFileSync(keep, 'utf8'), 'the old bytes\n');
  assert.deepEqual(leftovers(downloads), []);
});

// The README's second program, with a home of its own, has saved into the same folder before:
// its start's sweep of that folder passes over the file the first one is receiving there.
test('a second program starting beside a download in progress leaves it alone, and the file arrives whole', async () => {
  await rejoin();
  const shared = join(user.home, 'Shared');
  mkdirSync(shared, { recursive: true });
  const picked = join(shared, 'shared.bin');
  const second = h.makeUser();
  const record = join(second.env.XDG_DATA_HOME, 'dev.quorvane.client', 'partial-files');
  mkdirSync(join(record, '..'), { recursive: true });
  writeFileSync(record, `${shared}\n`);
  // Past its first 4 MiB the sender sends one chunk every 100 ms until `unstall()`, so the
  // transfer is still on while the second program starts.
  await web.evaluate((limit) => {
    const send = RTCDataChannel.prototype.send;
    let sent = 0;
    /** @type {[RTCDataChannel, any][]} */
    const held = [];
    const trickle = setInterval(() => {
      const next = held.shift();
      if (next) send.call(next[0], next[1]);
    }, 100);
    RTCDataChannel.prototype.send = function (data) {
      if (typeof data !== 'string') sent += data.byteLength ?? data.size ?? 0;
      if (sent <= limit && held.length === 0) return send.call(this, data);
      held.push([this, data]);
      return undefined;
    };
    window.unstall = () => {
      clearInterval(trickle);
      RTCDataChannel.prototype.send = send;
      for (const [channel, data] of held.splice(0)) send.call(channel, data);
    };
  }, 4 * MiB);
  let other;
  try {
    const digest = await offer(16 * MiB);
    await accept(picked);
    await progressed(20);
    other = await h.launch(second);
    (await h.readyPage(other)).close();
    assert.deepEqual(leftovers(shared), ['.quorvane-part-shared.bin'], 'the download in progress after the second start');
    await web.evaluate(() => window.unstall());
    await h.waitWhileProgressing(async () => (await line()) === 'pattern.bin · от webfiles: Сохранён файл',
      () => [partialOf(picked), picked].map(storedBytes), 'the saved status');
    assert.equal(createHash('sha256').update(readFileSync(picked)).digest('hex'), digest);
  } finally {
    await web.evaluate(() => window.unstall?.());
    await other?.stop();
    second.remove();
  }
});

// Last: it kills the host and starts it again.
test('kill -9 mid-transfer leaves no file under the final name, and the next start no temporary', async () => {
  await rejoin();
  const downloads = join(user.home, 'Downloads');
  const big = join(downloads, 'big.bin');
  await offer(48 * MiB);
  await accept(big);
  await progressed(10);
  assert.equal(existsSync(partialOf(big)), true, 'the temporary beside it');
  assert.equal(existsSync(big), false);
  started.host.child.kill('SIGKILL');
  await started.host.exited;
  assert.equal(existsSync(big), false);
  assert.deepEqual(leftovers(downloads), ['.quorvane-part-big.bin']);

  again = await h.launch(user);
  (await h.readyPage(again)).close();
  assert.deepEqual(leftovers(downloads), []);
  assert.equal(existsSync(big), false);
  assert.equal(readFileSync(join(downloads, 'keep.txt'), 'utf8'), 'the old bytes\n');
});

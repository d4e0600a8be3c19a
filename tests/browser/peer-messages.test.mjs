// @ts-check
// Peer messages between pages of the real client in one voice room: a member's page that sends
// raw messages over its data channel (a flood of ones that match nothing, in the open and in
// "Не беспокоить", a flood of screen announcements turned on and off, and an abort naming
// another member's transfer), and the status lines of both sides when a transfer's receiver
// leaves the room.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { stat } from 'node:fs/promises';
import { beyondBaseline, requestJson, signInPage, startClientSite, until } from './harness.mjs';

const PASSWORD = 'correct-horse-1';
const FLOOD = 20_000;
const PAIRS = 1_000;
/** A member's tokens, and how long one takes to come back (the page's budget of each member). */
const MEMBER_TOKENS = 4;
const TOKEN_BACK_MS = 15_000;
const DECLINED = 'Собеседник отклонил файл';
const UNANSWERED = 'Получатель не ответил: пришло другое предложение файла';
const DND_FLOOD = 200;
// Beside the same step's figure without the flood: handling 20,000 messages is work of the page's,
// which two loaded cores stretch to seconds. A message that raises something shows besides, as a
// toast, an activity entry or an invitation, which the rows count.
const OFFER_ALLOWANCE_MS = 10_000;
const STALL_ALLOWANCE_MS = 5_000;
const DND_DECLINED = 'Файл отклонён в режиме «Не беспокоить»';
const ABORTED = 'Передача файла прервана';
const PEER_LOST = 'Передача файла прервана при потере связи';

let site;
let server;
let browser;

before(async () => {
  site = await startClientSite({ browserArgs: ['--disable-features=WebRtcHideLocalIpsWithMdns'] });
  ({ server, browser } = site);
});

after(() => site?.close());

async function rest(path, token, body) {
  return (await requestJson(server.url, path, token, body)).json;
}

/**
 * Runs before the page's scripts: `window.channels` holds every data channel the page's peer
 * connections open, in order, each with the texts it received (`received`); `window.toasts`
 * every text the toast takes; `window.longTasks` the main thread's long tasks (ms);
 * `window.shownAt(text)` when a heading with that text first showed (epoch ms), until
 * `window.forgetShown(text)`; `window.invitations` how many invitations to watch a screen were
 * put on the page; `window.offerDialogs` how many incoming-file dialogs.
 */
function instrument() {
  window.channels = [];
  const keep = (channel) => {
    channel.received = [];
    channel.addEventListener('message', (event) => {
      if (typeof event.data === 'string') channel.received.push(event.data);
    });
    window.channels.push(channel);
    return channel;
  };
  const Plain = window.RTCPeerConnection;
  window.RTCPeerConnection = class extends Plain {
    constructor(...args) {
      super(...args);
      this.addEventListener('datachannel', (event) => keep(event.channel));
    }
    /** @override @param {string} label @param {RTCDataChannelInit} [options] */
    createDataChannel(label, options) {
      return keep(super.createDataChannel(label, options));
    }
  };
  window.toasts = [];
  window.longTasks = [];
  window.invitations = 0;
  window.offerDialogs = 0;
  const headings = new Map();
  window.shownAt = (text) => headings.get(text) ?? null;
  window.forgetShown = (text) => headings.delete(text);
  let last = '';
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (!(node instanceof Element)) continue;
        if (node.matches('.stream-invite')) window.invitations += 1;
        if (node.querySelector('.modal .file-info') !== null || node.matches('.modal .file-info')) window.offerDialogs += 1;
      }
    }
    const text = document.querySelector('.toast')?.textContent ?? '';
    if (text !== last && text !== '') window.toasts.push(text);
    last = text;
    for (const heading of document.querySelectorAll('h3')) {
      if (!headings.has(heading.textContent)) headings.set(heading.textContent, Date.now());
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
  }).observe({ entryTypes: ['longtask'] });
}

/**
 * Members of one new server: Ann, Eve, `more` other members and Bob join its voice room in that
 * order (the others are `rest`).
 */
async function room(more = 0) {
  const tag = `pm${process.pid % 1000}x${Date.now() % 100_000}`;
  const people = [];
  for (const letter of ['a', 'e', ...Array.from({ length: more }, (_, i) => `m${i}`), 'b']) {
    const name = `${tag}${letter}`;
    const { token } = await rest('/api/auth/register', null, { username: name, password: PASSWORD });
    people.push({ name, token, id: (await rest('/api/bootstrap', token)).user.id });
  }
  const [ann, eve, ...others] = people;
  const bob = /** @type {typeof ann} */ (others.pop());
  const created = await rest('/api/communities', ann.token, { name: `Файлы ${tag}` });
  const invite = await rest(`/api/communities/${created.id}/invite`, ann.token, {});
  for (const person of people.slice(1)) await rest('/api/communities/join', person.token, { code: invite.code });
  const voice = (await rest('/api/bootstrap', ann.token)).rooms.find((one) => one.kind === 'voice' && one.community_id === created.id);
  for (const [index, person] of people.entries()) {
    const context = await browser.newContext({ acceptDownloads: true });
    await context.addInitScript(instrument);
    person.page = await context.newPage();
    person.close = () => context.close();
    await signInPage(person.page, server.url, person.name, PASSWORD);
    await person.page.getByRole('button', { name: `Сервер Файлы ${tag}` }).click();
    await person.page.locator('.sidebar .channel', { hasText: voice.name }).click();
    // Each one's channels to those before it are open before the next joins: Eve's first is to Ann.
    await openChannels(person, index);
  }
  for (const person of people) await openChannels(person, people.length - 1);
  return { ann, eve, bob, rest: others, close: async () => { for (const person of people) await person.close(); } };
}

const openChannels = (person, count) => person.page.waitForFunction(
  (n) => window.channels.filter((channel) => channel.readyState === 'open').length >= n, count);

/** Eve sends each message on her channel to Ann, in one task. */
const eveToAnn = (eve, messages) => eve.page.evaluate((list) => {
  const channel = window.channels[0];
  for (const message of list) channel.send(JSON.stringify(message));
}, messages);

/**
 * Each sends `frames` on every channel of its own but the one to Bob (the last one made: he
 * joined last), in one task, all of them at once.
 */
const floodAll = (members, frames) => Promise.all(members.map((member) => member.page.evaluate((list) => {
  for (const channel of window.channels.slice(0, -1)) for (const frame of list) channel.send(frame);
}, frames)));

/** `count` text frames that hold no message: no JSON, a JSON null, the empty text, a cut object. */
function malformed(count) {
  const frames = ['{oops', 'null', '', '{"kind":"file.offer"', 'nul'];
  return Array.from({ length: count }, (_, i) => /** @type {string} */ (frames[i % frames.length]));
}

/** `count` messages that name no transfer and no request of Eve's with Ann, the four kinds in turn. */
function unmatched(count) {
  const kinds = ['file.abort', 'file.reject', 'file.end', 'control.denied'];
  return Array.from({ length: count }, (_, i) => {
    const kind = /** @type {string} */ (kinds[i % kinds.length]);
    return kind === 'control.denied' ? { kind } : { kind, id: `nothing-${i}` };
  });
}

/** Opens the send-file dialog for `to` with a file of `size` bytes, as the bar's picker does. */
async function pickFile(from, to, name, size) {
  await from.page.locator('select[title="Выберите получателя"]').selectOption(to.id);
  // Made in the page: a large file would otherwise cross the DevTools link as text.
  await from.page.evaluate(({ name, size }) => {
    const input = /** @type {HTMLInputElement} */ (document.querySelector('input[type="file"]:not([accept])'));
    const picked = new DataTransfer();
    picked.items.add(new File([new Uint8Array(size).fill(7)], name));
    input.files = picked.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, { name, size });
  await from.page.getByRole('heading', { name: 'Отправить файл' }).waitFor();
}

const send = (person) => person.page.getByRole('button').getByText('Отправить', { exact: true }).click();
const offerShown = (person) => person.page.getByRole('heading', { name: 'Входящий файл' }).waitFor();
const answer = (person, button) => person.page.getByRole('button', { name: button, exact: true }).click();
const status = async (person) => (await person.page.locator('.transfer-progress').textContent())?.trim() ?? null;
const toasts = (person) => person.page.evaluate(() => window.toasts);

/** The status line once it shows no percentage any more; the line as it stands when it never does. */
async function endedLine(person) {
  const ended = async () => {
    const line = await status(person);
    return line !== null && !/\d%$/.test(line) ? line : null;
  };
  try {
    return await until(ended, `${person.name}'s status line leaves the percentages`);
  } catch {
    return status(person);
  }
}

/** `count` announcements of a screen, true and false in turn, ending with false. */
function toggles(count) {
  return Array.from({ length: count }, (_, i) => ({ kind: 'screen.available', available: i % 2 === 0 && i < count - 1 }));
}

/**
 * Bob offers Ann a 1,000-byte file right after `flood()` has sent its messages, and Ann declines
 * it: how long the offer took to show, and the longest stall of Ann's page from the flood on (her
 * long tasks and the test's own pings through her main thread). With no flood it is the baseline
 * of the machine as busy as it is now.
 * @param {() => Promise<unknown>} flood
 */
async function offerAfter(ann, bob, flood) {
  await pickFile(bob, ann, 'честный.bin', 1000);
  const earlier = await ann.page.evaluate(() => {
    window.forgetShown('Входящий файл');
    return window.longTasks.length;
  });
  await flood();
  const sentAt = Date.now();
  await send(bob);
  const pings = [];
  while (await ann.page.evaluate(() => window.shownAt('Входящий файл')) === null) {
    const start = Date.now();
    await ann.page.evaluate(() => 0);
    pings.push(Date.now() - start);
    if (Date.now() - sentAt > 60_000) throw new Error('the honest offer never showed');
  }
  const shownAfter = /** @type {number} */ (await ann.page.evaluate(() => window.shownAt('Входящий файл'))) - sentAt;
  const longest = Math.max(0, ...pings, ...await ann.page.evaluate((from) => window.longTasks.slice(from), earlier));
  const declined = bob.page.locator('.toast', { hasText: 'Собеседник отклонил файл' }).last().waitFor();
  await answer(ann, 'Отклонить');
  await declined;
  return { shownAfter, longest };
}

describe('peer messages that match nothing', () => {
  /** @type {[string, (count: number) => object[]][]} */
  const floods = [['unmatched messages', unmatched], ['"screen.available" toggles', toggles]];
  for (const [what, messages] of floods) test(`${FLOOD} ${what}: no notice, the page answers and an honest offer shows about as soon as without them`, async (t) => {
    const { ann, eve, bob, close } = await room();
    try {
      // The same offer without the flood, on this machine as busy as it is now.
      const baseline = await offerAfter(ann, bob, async () => {});
      const { shownAfter, longest } = await offerAfter(ann, bob, () => eveToAnn(eve, messages(FLOOD)));
      // A request after the flood on Eve's channel: Ann's refusal shows that she took every message.
      await eveToAnn(eve, [{ kind: 'control.request' }]);
      await eve.page.waitForFunction(() => window.channels[0].received.some((text) => JSON.parse(text).kind === 'control.denied'));
      // The last state holds: Eve shares nothing, so Ann is not invited to watch.
      await ann.page.locator('.stream-invite').waitFor({ state: 'detached' });
      const invitations = await ann.page.evaluate(() => window.invitations);
      t.diagnostic(`the offer showed after ${shownAfter} ms (${baseline.shownAfter} ms without the flood); `
        + `the longest stall ${longest.toFixed(0)} ms (${baseline.longest.toFixed(0)} ms); ${invitations} invitations`);
      // Each figure beside its bound, so a failure shows them all.
      assert.deepEqual({
        toasts: (await toasts(ann)).length,
        offerShownLate: beyondBaseline(shownAfter, baseline.shownAfter, OFFER_ALLOWANCE_MS),
        longestStall: beyondBaseline(longest, baseline.longest, STALL_ALLOWANCE_MS),
        // Each invitation shown is a state the page took on: a flood of toggles takes a few.
        invitationsShown: invitations <= 20 ? null : invitations,
        activity: await ann.page.locator('.activity-button').textContent(),
      }, { toasts: 0, offerShownLate: null, longestStall: null, invitationsShown: null, activity: 'События · 0' });
    } finally {
      await close();
    }
  });

  test(`in "Не беспокоить" ${DND_FLOOD} unmatched messages leave the activity list and its stored copy alone`, async () => {
    const { ann, eve, bob, close } = await room();
    try {
      await ann.page.getByLabel('Мой статус').selectOption('dnd');
      await pickFile(bob, ann, 'честный.bin', 1000);
      await send(bob);
      await bob.page.locator('.toast', { hasText: 'Собеседник отклонил файл' }).waitFor();
      await eveToAnn(eve, unmatched(DND_FLOOD));
      // An offer after the flood on the same channel: its refusal shows that Ann took every message.
      await eveToAnn(eve, [{ kind: 'file.offer', id: 'after-flood', name: 'после.bin', size: 10 }]);
      await eve.page.waitForFunction(() => window.channels[0].received.some((text) => JSON.parse(text).id === 'after-flood'));
      await ann.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
      const stored = await ann.page.evaluate((id) => JSON.parse(localStorage.getItem(`quorvane.activity:${id}`) ?? '[]'), ann.id);
      assert.deepEqual(stored.map((entry) => entry.text), [DND_DECLINED, DND_DECLINED]);
      assert.equal(await ann.page.locator('.activity-button').textContent(), 'События · 2');
      assert.deepEqual(await toasts(ann), []);
    } finally {
      await close();
    }
  });

  test('a third member\'s abort naming Ann\'s transfer to Bob shows nothing and stops nothing', async () => {
    const { ann, eve, bob, close } = await room();
    try {
      await pickFile(ann, bob, 'для-боба.bin', 300_000);
      await send(ann);
      await offerShown(bob);
      // Bob's channel to Ann carried the offer: its id is what Eve names.
      const id = await bob.page.evaluate(() => window.channels.flatMap((channel) => channel.received)
        .map((text) => JSON.parse(text)).find((message) => message.kind === 'file.offer').id);
      await eveToAnn(eve, [{ kind: 'file.abort', id }, { kind: 'file.offer', id: 'after-abort', name: 'от-евы.bin', size: 10 }]);
      // Eve's offer came after her abort on the same channel, so Ann has handled the abort.
      await offerShown(ann);
      await answer(ann, 'Отклонить');
      const download = bob.page.waitForEvent('download');
      await answer(bob, 'Принять');
      await download;
      await ann.page.locator('.transfer-progress', { hasText: `для-боба.bin · для ${bob.name}: Передача завершена` }).waitFor();
      assert.deepEqual(await toasts(ann), []);
    } finally {
      await close();
    }
  });
});

/** A small picture of `type` made in the page, as a File kept in `window.picture`; answers its bytes in Base64. */
const makePicture = (person, name, type) => person.page.evaluate(async ({ name, type }) => {
  const canvas = document.createElement('canvas');
  canvas.width = 64;
  canvas.height = 48;
  const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
  context.fillStyle = '#2a6';
  context.fillRect(0, 0, 64, 48);
  /** @type {Blob} */
  const blob = await new Promise((resolve) => canvas.toBlob((made) => resolve(/** @type {Blob} */ (made)), type));
  window.picture = new File([blob], name, { type });
  const bytes = new Uint8Array(await blob.arrayBuffer());
  return btoa(String.fromCharCode(...bytes));
}, { name, type });

/** Every chat-picture upload the person's page makes from now on. */
function uploads(person) {
  const made = [];
  person.page.on('request', (request) => {
    if (request.url().endsWith('/api/chat-images/send')) made.push(request.url());
  });
  return made;
}

/** Picks the picture through the file button and sends it from the dialog to `to`, whose dialog then shows it. */
async function sendThroughButton(from, button, picture, to) {
  const base64 = await makePicture(from, picture.name, picture.type);
  const chooser = from.page.waitForEvent('filechooser');
  await button.click();
  await (await chooser).setFiles({ name: picture.name, mimeType: picture.type, buffer: Buffer.from(base64, 'base64') });
  // Today's fault shows at once: the picture goes to the chat with no dialog.
  await Promise.race([
    from.page.getByRole('heading', { name: 'Отправить файл' }).waitFor(),
    from.page.locator('img[alt="Изображение в чате"]').waitFor(),
  ]);
  assert.equal(await from.page.getByRole('heading', { name: 'Отправить файл' }).count(), 1, `${picture.name} opens the send-file dialog`);
  await send(from);
  await to.page.locator('.modal .file-info', { hasText: picture.name }).waitFor();
}

/** How many offers reached the person's page on its channels. */
const offersReceived = (person) => person.page.evaluate(() => window.channels.flatMap((channel) => channel.received)
  .filter((text) => JSON.parse(text).kind === 'file.offer').length);

const PICTURES = [{ name: 'снимок.png', type: 'image/png' }, { name: 'фото.jpg', type: 'image/jpeg' }];

describe('the file buttons', () => {
  test('a PNG and a JPEG through the bottom bar\'s button reach only the chosen member, as offers', async () => {
    const { ann, eve, bob, close } = await room();
    try {
      const made = uploads(ann);
      await ann.page.locator('select[title="Выберите получателя"]').selectOption(bob.id);
      for (const picture of PICTURES) {
        await sendThroughButton(ann, ann.page.getByTitle(`Отправить файл: ${bob.name}`), picture, bob);
        await answer(bob, 'Отклонить');
      }
      assert.deepEqual({ uploads: made, bob: await offersReceived(bob), eve: await offersReceived(eve) }, { uploads: [], bob: 2, eve: 0 });
      // A picture pasted into the channel's chat still is a chat picture.
      await ann.page.locator('.sidebar .channel', { hasText: 'общий' }).first().click();
      await makePicture(ann, 'вставка.png', 'image/png');
      await ann.page.evaluate(() => {
        const data = new DataTransfer();
        data.items.add(window.picture);
        /** @type {HTMLElement} */ (document.querySelector('.compose input')).dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      });
      await until(() => made.length === 1, 'the pasted picture uploaded');
    } finally {
      await close();
    }
  });

  test('a JPEG through the call\'s file button in a direct conversation is offered to the other side', async () => {
    const { ann, bob, close } = await room();
    try {
      await rest('/api/contacts/request', ann.token, { userId: bob.id });
      await rest('/api/contacts/accept', bob.token, { userId: ann.id });
      const made = uploads(ann);
      await ann.page.getByTitle('Друзья и звонки').click();
      await ann.page.getByLabel(`Открыть чат с ${bob.name}`).click();
      await ann.page.getByTitle(`Позвонить ${bob.name}`).first().click();
      await bob.page.locator('.incoming-call').getByRole('button', { name: 'Ответить' }).click();
      const button = ann.page.locator('.direct-panel button[title="Передать файл"]');
      await until(() => button.isEnabled(), 'the call\'s file button');
      await sendThroughButton(ann, button, PICTURES[1], bob);
      assert.deepEqual(made, []);
    } finally {
      await close();
    }
  });
});

describe('frames that are no message', () => {
  const MEMBERS = 3;

  test(`${MEMBERS} members' floods of ${FLOOD} frames that are no JSON or null: no notice, an honest offer about as soon as without them`, async (t) => {
    const { ann, eve, bob, rest, close } = await room(MEMBERS - 1);
    try {
      const baseline = await offerAfter(ann, bob, async () => {});
      const { shownAfter } = await offerAfter(ann, bob, () => floodAll([eve, ...rest], malformed(FLOOD)));
      // A request after the flood on Eve's channel: Ann's refusal shows that she took every frame.
      await eveToAnn(eve, [{ kind: 'control.request' }]);
      await eve.page.waitForFunction(() => window.channels[0].received.some((text) => JSON.parse(text).kind === 'control.denied'));
      t.diagnostic(`the offer showed after ${shownAfter} ms (${baseline.shownAfter} ms without the floods)`);
      assert.deepEqual({
        toasts: await toasts(ann),
        offerShownLate: beyondBaseline(shownAfter, baseline.shownAfter, OFFER_ALLOWANCE_MS),
        activity: await ann.page.locator('.activity-button').textContent(),
        openChannels: await ann.page.evaluate(() => window.channels.filter((channel) => channel.readyState === 'open').length),
      }, { toasts: [], offerShownLate: null, activity: 'События · 0', openChannels: MEMBERS + 1 });
    } finally {
      await close();
    }
  });

  test(`in "Не беспокоить" ${MEMBERS} members' ${DND_FLOOD} such frames and ${DND_FLOOD} offers each leave the list and its stored copy whole`, async () => {
    const { ann, eve, bob, rest, close } = await room(MEMBERS - 1);
    try {
      await ann.page.getByLabel('Мой статус').selectOption('dnd');
      await pickFile(bob, ann, 'честный.bin', 1000);
      await send(bob);
      await bob.page.locator('.toast', { hasText: 'Собеседник отклонил файл' }).waitFor();
      const offers = Array.from({ length: DND_FLOOD }, (_, i) => JSON.stringify({ kind: 'file.offer', id: `o${i}`, name: 'спам.bin', size: 10 }));
      const flooding = [eve, ...rest];
      const start = Date.now();
      await floodAll(flooding, [...malformed(DND_FLOOD), ...offers]);
      // Eve's last offer refused: Ann took every frame on that channel.
      await eve.page.waitForFunction((id) => window.channels[0].received.some((text) => JSON.parse(text).id === id), `o${DND_FLOOD - 1}`);
      await ann.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
      const took = Date.now() - start;
      const stored = await ann.page.evaluate((id) => JSON.parse(localStorage.getItem(`quorvane.activity:${id}`) ?? '[]'), ann.id);
      // Bob's refusal stays at the end; a flooding member leaves a few entries, its tokens.
      assert.equal(stored.at(-1)?.text, DND_DECLINED);
      const few = MEMBER_TOKENS + Math.floor(took / TOKEN_BACK_MS);
      assert.ok(stored.length <= 1 + flooding.length * few, `${stored.length} entries in ${took} ms`);
      assert.ok(stored.every((entry) => entry.text === DND_DECLINED), stored.map((entry) => entry.text).join(' | '));
      assert.equal(await ann.page.locator('.activity-button').textContent(), `События · ${stored.length}`);
      assert.deepEqual(await toasts(ann), []);
    } finally {
      await close();
    }
  });
});

/** Makes the person's page a file of `size` bytes and offers it to `to` through the bar's picker and the dialog. */
async function offerThroughDialog(from, to, name, size) {
  await pickFile(from, to, name, size);
  await send(from);
}

/** The person's toasts that name `text`. */
const toastsWith = async (person, text) => (await toasts(person)).filter((shown) => shown.includes(text));

describe('offers that cross', () => {
  for (const order of [['bob', 'eve'], ['eve', 'bob']]) {
    test(`${order.join(' before ')}: the first offer accepted, the second shows after it; the first file arrives whole, its sender never told "отклонил"`, async () => {
      const people = await room();
      const [first, second] = order.map((who) => people[/** @type {'bob' | 'eve'} */ (who)]);
      const { ann, close } = people;
      try {
        const size = 3 * 1024 * 1024 + 5;
        await offerThroughDialog(first, ann, 'первый.bin', size);
        await ann.page.locator('.modal .file-info', { hasText: 'первый.bin' }).waitFor();
        const download = ann.page.waitForEvent('download');
        await answer(ann, 'Принять');
        await offerThroughDialog(second, ann, 'второй.bin', 1000);
        await ann.page.locator('.modal .file-info', { hasText: 'второй.bin' }).waitFor();
        const { size: arrived } = await stat(await (await download).path());
        await first.page.locator('.transfer-progress', { hasText: `первый.bin · для ${ann.name}: Передача завершена` }).waitFor();
        await answer(ann, 'Отклонить');
        await second.page.locator('.transfer-progress', { hasText: `второй.bin · для ${ann.name}: ${DECLINED}` }).waitFor();
        assert.deepEqual({ arrived, toldDeclined: await toastsWith(first, 'отклонил') }, { arrived: size, toldDeclined: [] });
      } finally {
        await close();
      }
    });
  }

  test('an offer replaced before anyone answered it: its sender reads that it was not answered', async () => {
    const { ann, eve, bob, close } = await room();
    try {
      await offerThroughDialog(bob, ann, 'от-боба.bin', 1000);
      await ann.page.locator('.modal .file-info', { hasText: 'от-боба.bin' }).waitFor();
      await offerThroughDialog(eve, ann, 'от-евы.bin', 1000);
      await ann.page.locator('.modal .file-info', { hasText: 'от-евы.bin' }).waitFor();
      const told = `от-боба.bin · для ${ann.name}: ${UNANSWERED}`;
      await bob.page.locator('.transfer-progress', { hasText: told }).waitFor();
      assert.deepEqual({ toasts: await toasts(bob), declined: await toastsWith(bob, 'отклонил') }, { toasts: [told], declined: [] });
    } finally {
      await close();
    }
  });
});

/**
 * Each member sends `messages` on its channel to Ann, all of them at once, in one task each.
 * Ann marks her channels first, so each finds its own to her.
 */
async function floodAnn(ann, members, messages) {
  await ann.page.evaluate(() => { for (const channel of window.channels) channel.send(JSON.stringify({ kind: 'probe.ann' })); });
  await Promise.all(members.map((member) => member.page.waitForFunction(
    () => window.channels.some((channel) => channel.received.includes('{"kind":"probe.ann"}')))));
  await Promise.all(members.map((member) => member.page.evaluate((list) => {
    const channel = window.channels.find((one) => one.received.includes('{"kind":"probe.ann"}'));
    for (const message of list) channel.send(JSON.stringify(message));
  }, messages)));
}

/**
 * Runs `step`, then pings Ann's page until her dialog shows `shown` and every member's last
 * message was handled (its request denied); answers the slowest answer of her page meanwhile
 * (the pings and her long tasks, ms) and how long after the step the dialog showed.
 */
async function answersOf(ann, members, shown, step) {
  const earlier = await ann.page.evaluate(() => window.longTasks.length);
  const startedAt = Date.now();
  await step();
  const pings = [];
  /** @type {number | null} */
  let shownAfter = null;
  const handled = Promise.all(members.map((member) => member.page.waitForFunction(
    () => window.channels.some((channel) => channel.received.some((text) => JSON.parse(text).kind === 'control.denied')))));
  let done = false;
  void handled.then(() => { done = true; });
  while (shownAfter === null || !done) {
    const start = Date.now();
    // Each look is an answer of the page's main thread.
    const showing = await ann.page.locator('.modal .file-info', { hasText: shown }).count() > 0;
    pings.push(Date.now() - start);
    if (showing) shownAfter ??= Date.now() - startedAt;
    if (Date.now() - startedAt > 60_000) throw new Error(`${shown} never showed, or the members' last messages were never handled`);
  }
  await handled;
  const longest = Math.max(0, ...pings, ...await ann.page.evaluate((from) => window.longTasks.slice(from), earlier));
  return { longest, shownAfter: /** @type {number} */ (shownAfter) };
}

/** `count` offers and aborts in turn, each abort withdrawing the offer before it, then a control request. */
const offersAndAborts = (count) => [
  ...Array.from({ length: count }, (_, i) => [
    { kind: 'file.offer', id: `spam-${i}`, name: 'спам.bin', size: 10 }, { kind: 'file.abort', id: `spam-${i}` },
  ]).flat(),
  { kind: 'control.request' },
];

/** As many messages that match nothing (ends of no transfer), then a control request: what the flood is measured against. */
const matchingNothing = (count) => [
  ...Array.from({ length: 2 * count }, (_, i) => ({ kind: 'file.end', id: `nothing-${i}` })),
  { kind: 'control.request' },
];

describe('a member\'s flood of offers and aborts', () => {
  for (const members of [1, 6]) {
    test(`${PAIRS} pairs from ${members} member${members > 1 ? 's' : ''}: the page answers, a few toasts a member, no dialog opens but the honest offer's, which still shows`, async (t) => {
      const { ann, eve, bob, rest, close } = await room(members - 1);
      const flooders = [eve, ...rest];
      try {
        // The same run's baseline: Bob's offer while the members send as many messages that match nothing.
        await pickFile(bob, ann, 'честный.bin', 1000);
        const base = await answersOf(ann, flooders, 'честный.bin', async () => {
          await floodAnn(ann, flooders, matchingNothing(PAIRS));
          await send(bob);
        });
        await answer(ann, 'Отклонить');
        await bob.page.locator('.transfer-progress', { hasText: DECLINED }).waitFor();
        for (const member of flooders) await member.page.evaluate(() => { for (const channel of window.channels) channel.received.length = 0; });
        const dialogsBefore = await ann.page.evaluate(() => window.offerDialogs);
        const toastsBefore = (await toasts(ann)).length;
        const startedAt = Date.now();
        await pickFile(bob, ann, 'второй-честный.bin', 1000);
        const flood = await answersOf(ann, flooders, 'второй-честный.bin', async () => {
          await floodAnn(ann, flooders, offersAndAborts(PAIRS));
          await send(bob);
        });
        const took = Date.now() - startedAt;
        const shownToasts = (await toasts(ann)).slice(toastsBefore);
        const perMember = flooders.map((member) => shownToasts.filter((text) => text.includes(`от ${member.name}:`)).length);
        const dialogs = await ann.page.evaluate(() => window.offerDialogs) - dialogsBefore;
        t.diagnostic(`baseline: slowest answer ${base.longest.toFixed(0)} ms, offer shown after ${base.shownAfter} ms; `
          + `flood: slowest answer ${flood.longest.toFixed(0)} ms, offer shown after ${flood.shownAfter} ms; toasts a member ${perMember.join(', ')}; `
          + `${dialogs} dialogs in ${took} ms`);
        // A loaded machine stretches both alike: each figure within 1 s, or three times the baseline.
        const within = (ms, baseline) => (ms <= Math.max(1_000, 3 * baseline) ? null : ms);
        const fewToasts = MEMBER_TOKENS + Math.floor(took / TOKEN_BACK_MS);
        assert.deepEqual({
          slowestAnswer: within(flood.longest, base.longest),
          honestOfferLate: within(flood.shownAfter, base.shownAfter),
          manyToasts: perMember.filter((count) => count > fewToasts),
          // Each offer's abort comes before the offer stayed its while: none of them shows.
          floodDialogs: dialogs - 1,
        }, { slowestAnswer: null, honestOfferLate: null, manyToasts: [], floodDialogs: 0 });
      } finally {
        await close();
      }
    });
  }
});

/**
 * Bob sends Ann `count` small files one after another, each accepted, or declined when `decline` says so.
 * @param {(index: number) => boolean} decline
 */
async function sendInTurn(bob, ann, count, decline) {
  for (let i = 0; i < count; i += 1) {
    const name = `файл-${i}.bin`;
    await offerThroughDialog(bob, ann, name, 1000);
    await ann.page.locator('.modal .file-info', { hasText: name }).waitFor();
    if (decline(i)) {
      await answer(ann, 'Отклонить');
      await bob.page.locator('.transfer-progress', { hasText: `${name} · для ${ann.name}: ${DECLINED}` }).waitFor();
    } else {
      const download = ann.page.waitForEvent('download');
      await answer(ann, 'Принять');
      await download;
      await bob.page.locator('.transfer-progress', { hasText: `${name} · для ${ann.name}: Передача завершена` }).waitFor();
    }
  }
}

/** From now on the smallest height the page's message list takes, in `window.listHeights` (its first and its least). */
const watchList = (person) => person.page.evaluate(() => {
  const list = /** @type {HTMLElement} */ (document.querySelector('section.chat'));
  window.listHeights = { first: list.getBoundingClientRect().height, least: Infinity };
  new ResizeObserver(() => {
    window.listHeights.least = Math.min(window.listHeights.least, list.getBoundingClientRect().height);
  }).observe(list);
});

describe('finished transfers leave the view', () => {
  test('twelve files sent and one declined: the message list keeps most of its height, the failure stays, those sent leave', async (t) => {
    const { ann, bob, close } = await room();
    try {
      await bob.page.setViewportSize({ width: 1150, height: 760 });
      await watchList(bob);
      const failure = `файл-0.bin · для ${ann.name}: ${DECLINED}`;
      await sendInTurn(bob, ann, 13, (i) => i === 0);
      const wide = await bob.page.evaluate(() => window.listHeights);
      const shown = await lines(bob);
      const listHeight = () => bob.page.evaluate(() => document.querySelector('section.chat')?.getBoundingClientRect().height ?? 0);
      await bob.page.setViewportSize({ width: 850, height: 760 });
      const narrowWith = await listHeight();
      // Those sent leave by themselves; the failure stays until dismissed.
      await until(async () => (await lines(bob)).length === 1, 'the sent files\' lines left');
      const left = await lines(bob);
      await bob.page.locator('button.transfer-progress').click();
      await until(async () => (await lines(bob)).length === 0, 'the failure dismissed');
      const narrow = await listHeight();
      t.diagnostic(`message list at 1150 × 760: ${wide.first.toFixed(0)} px before, at least ${wide.least.toFixed(0)} px with the lines; `
        + `at 850 × 760 ${narrowWith.toFixed(0)} px with ${shown.length} lines shown, ${narrow.toFixed(0)} px without`);
      const share = (least, whole) => (least / whole >= 0.6 ? null : least / whole);
      assert.deepEqual({ wide: share(wide.least, wide.first), narrow: share(narrowWith, narrow), failureShown: shown.includes(failure), left },
        { wide: null, narrow: null, failureShown: true, left: [failure] });
    } finally {
      await close();
    }
  });

  test('lines hidden by Enter: the focus goes to the next line, then to the message field', async () => {
    const { ann, bob, close } = await room();
    try {
      await sendInTurn(bob, ann, 2, () => true);
      const failed = bob.page.locator('button.transfer-progress');
      await until(async () => (await failed.count()) === 2, 'two failed lines');
      await failed.first().focus();
      await bob.page.keyboard.press('Enter');
      const focused = () => bob.page.evaluate(() => document.activeElement?.textContent?.trim() ?? document.activeElement?.tagName);
      assert.equal(await focused(), `файл-1.bin · для ${ann.name}: ${DECLINED}`);
      await bob.page.keyboard.press('Enter');
      assert.equal(await bob.page.evaluate(() => document.activeElement?.matches('.compose input')), true);
      assert.deepEqual(await lines(bob), []);
    } finally {
      await close();
    }
  });
});

/** The texts of all the person's transfer lines, the oldest first. */
const lines = (person) => person.page.locator('.transfer-progress').evaluateAll((shown) => shown.map((line) => line.textContent?.trim()));

describe('each transfer\'s end', () => {
  test('two transfers from one page, one receiver leaving at 10 %: each keeps its own line, and the failure names its file', async () => {
    const { ann, eve, bob, close } = await room();
    try {
      await pickFile(ann, bob, 'шестьдесят.bin', 60 * 1024 * 1024);
      await send(ann);
      await offerShown(bob);
      const download = bob.page.waitForEvent('download');
      await answer(bob, 'Принять');
      await pickFile(ann, eve, 'двадцать.bin', 20 * 1024 * 1024);
      await send(ann);
      await offerShown(eve);
      await answer(eve, 'Принять');
      await eve.page.locator('.transfer-progress', { hasText: /: [1-9]\d%/ }).waitFor();
      await eve.page.getByTitle('Отключиться от канала').click();
      await download;
      await ann.page.locator('.transfer-progress', { hasText: `шестьдесят.bin · для ${bob.name}: Передача завершена` }).waitFor();
      // A line that ended well leaves by itself; a failure stays until it is dismissed.
      await until(async () => (await lines(ann)).length === 1, 'the finished line left');
      assert.deepEqual(await lines(ann), [`двадцать.bin · для ${eve.name}: ${PEER_LOST}`]);
      assert.ok((await toasts(ann)).includes(`двадцать.bin · для ${eve.name}: ${PEER_LOST}`), (await toasts(ann)).join(' | '));
      await ann.page.locator('.transfer-progress', { hasText: 'двадцать.bin' }).click();
      assert.deepEqual(await lines(ann), []);
    } finally {
      await close();
    }
  });

  test('an offer whose sender left before it was answered closes, saying so', async () => {
    const { ann, bob, close } = await room();
    try {
      await pickFile(bob, ann, 'ушёл.bin', 1000);
      await send(bob);
      await offerShown(ann);
      await bob.page.getByTitle('Отключиться от канала').click();
      await ann.page.locator('.toast', { hasText: `ушёл.bin · от ${bob.name}: Собеседник отключился` }).waitFor();
      assert.equal(await ann.page.getByRole('heading', { name: 'Входящий файл' }).count(), 0);
    } finally {
      await close();
    }
  });

  test('an offer open on a page that another page of the account takes over closes; the replacement notice shows', async () => {
    const { ann, bob, close } = await room();
    const context = await browser.newContext();
    try {
      await pickFile(bob, ann, 'заберут.bin', 1000);
      await send(bob);
      await offerShown(ann);
      await signInPage(await context.newPage(), server.url, ann.name, PASSWORD);
      await ann.page.locator('.toast', { hasText: 'Аккаунт открыт на другом устройстве. Войдите снова.' }).waitFor();
      assert.equal(await ann.page.getByRole('heading', { name: 'Входящий файл' }).count(), 0);
    } finally {
      await context.close();
      await close();
    }
  });
});

describe('a failed transfer', () => {
  test('the receiver leaving mid-file: both status lines tell how it ended', async () => {
    const { ann, bob, close } = await room();
    try {
      await pickFile(ann, bob, 'шестьдесят.bin', 64 * 1024 * 1024);
      await send(ann);
      await offerShown(bob);
      await answer(bob, 'Принять');
      await bob.page.locator('.transfer-progress', { hasText: /: [1-9]\d?%/ }).waitFor();
      await bob.page.getByTitle('Отключиться от канала').click();
      assert.deepEqual([await endedLine(ann), await endedLine(bob)], [
        `шестьдесят.bin · для ${bob.name}: ${PEER_LOST}`, `шестьдесят.bin · от ${ann.name}: ${ABORTED}`,
      ]);
    } finally {
      await close();
    }
  });
});

// @ts-check
// The scenes a new user meets first, built in the real client against the development server:
// a voice room of three where one shares the screen (the share banner with the own preview), a
// voice room of six, and a direct call whose screen the other side watches. Shared by the layout
// test and the screenshot script.
import WebSocket from 'ws';
import { requestOk, signInPage, startClientSite } from './harness.mjs';

const PASSWORD = 'correct-horse-1';
export const AUTO_SCREEN = '--auto-select-desktop-capture-source=Entire screen';

export async function startScenes() {
  const site = await startClientSite({ browserArgs: [AUTO_SCREEN, '--disable-features=WebRtcHideLocalIpsWithMdns'] });
  const api = (path, token, body) => requestOk(site.server.url, path, token, body);
  let round = 0;
  /**
   * Three fresh friends in a fresh community "Студия", each with `open(viewport)` for a signed-in
   * page, and `join(who)`, which brings one of them into its voice room as a bare realtime client.
   */
  const cast = async () => {
    round += 1;
    const people = [];
    for (const name of ['Анна', 'Борис', 'Вера']) {
      const username = `${name}${round}`;
      const { token } = await api('/api/auth/register', null, { username, password: PASSWORD });
      const { user } = await api('/api/bootstrap', token);
      const who = { username, token, id: user.id };
      who.open = async (viewport) => {
        const context = await site.browser.newContext({ viewport });
        who.page = await context.newPage();
        await signInPage(who.page, site.server.url, username, PASSWORD);
        await who.page.locator('.app').waitFor();
        return who.page;
      };
      people.push(who);
    }
    /**
     * @typedef {{ username: string, token: string, id: string, page?: import('playwright-core').Page,
     *   open: (viewport: { width: number, height: number }) => Promise<import('playwright-core').Page> }} Person
     */
    const [anna, boris, vera] = /** @type {[Person, Person, Person]} */ (people);
    for (const friend of [boris, vera]) {
      await api('/api/contacts/request', anna.token, { userId: friend.id });
      await api('/api/contacts/accept', friend.token, { userId: anna.id });
    }
    const { id } = await api('/api/communities', anna.token, { name: 'Студия' });
    const { code } = await api(`/api/communities/${id}/invite`, anna.token, {});
    for (const member of [boris, vera]) await api('/api/communities/join', member.token, { code });
    const voiceRoom = (await api('/api/bootstrap', anna.token)).rooms.find((room) => room.kind === 'voice' && room.community_id === id);
    /** @type {WebSocket[]} */
    const sockets = [];
    /** @param {{ token: string }} who */
    const join = async (who) => {
      const socket = new WebSocket(`${site.server.url.replace('http', 'ws')}/ws`, { origin: site.server.url });
      sockets.push(socket);
      await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
      socket.send(JSON.stringify({ type: 'auth', token: who.token, device: 'web' }));
      socket.send(JSON.stringify({ type: 'room.join', roomId: voiceRoom.id }));
    };
    /** Members of the community who are no one's friends, for the voice room. */
    const guests = async (count) => {
      const joined = [];
      for (let at = 1; at <= count; at += 1) {
        const { token } = await api('/api/auth/register', null, { username: `Гость${round}x${at}`, password: PASSWORD });
        await api('/api/communities/join', token, { code });
        joined.push({ token });
      }
      return joined;
    };
    return {
      anna, boris, vera, join, guests,
      close: async () => {
        for (const socket of sockets) socket.close();
        for (const who of people) await who.page?.context().close();
      },
    };
  };
  return { ...site, cast };
}

/** Everyone in the community's voice room; Anna shares her screen and sees her preview. */
export async function voiceRoomSharing({ anna, boris, vera }, viewport) {
  for (const who of [anna, boris, vera]) {
    const page = await who.open(viewport);
    await openNavigation(page, viewport);
    await page.getByRole('button', { name: 'Сервер Студия' }).click();
    await openNavigation(page, viewport);
    await page.locator('.sidebar .channel', { hasText: 'Голосовой' }).click();
  }
  const page = anna.page;
  await page.locator('.sidebar .participant').nth(2).waitFor({ state: 'attached' });
  await page.getByRole('button', { name: 'Показать экран' }).first().click();
  await page.getByRole('button', { name: 'Начать трансляцию' }).click();
  await page.locator('.share-banner').waitFor();
  await page.waitForFunction(() => (/** @type {HTMLVideoElement | null} */ (document.querySelector('.self-preview video'))?.videoWidth ?? 0) > 0);
  return page;
}

/** Anna in the community's voice room with five others: Boris, Vera and three guests, each a bare realtime client. */
export async function voiceRoomOfSix(cast, viewport) {
  const page = await cast.anna.open(viewport);
  await openNavigation(page, viewport);
  await page.getByRole('button', { name: 'Сервер Студия' }).click();
  await openNavigation(page, viewport);
  await page.locator('.sidebar .channel', { hasText: 'Голосовой' }).click();
  await page.locator('.sidebar .participant.self').waitFor({ state: 'attached' });
  for (const who of [cast.boris, cast.vera, ...await cast.guests(3)]) await cast.join(who);
  await page.locator('.sidebar .participant').nth(5).waitFor({ state: 'attached' });
  return page;
}

/** Anna calls Boris; she shares her screen in the call and Boris watches it in the conversation. */
export async function directCallWatching({ anna, boris }, viewport) {
  const [annaPage, borisPage] = [await anna.open(viewport), await boris.open(viewport)];
  for (const page of [annaPage, borisPage]) await page.getByTitle('Друзья и звонки').click();
  await openNavigation(annaPage, viewport);
  await annaPage.locator('.sidebar .contact-row').getByLabel(`Открыть чат с ${boris.username}`).click({ button: 'right' });
  await annaPage.getByRole('menuitem', { name: 'Позвонить' }).click();
  await borisPage.locator('.incoming-call').getByRole('button', { name: 'Ответить' }).click();
  await openNavigation(borisPage, viewport);
  await borisPage.locator('.sidebar .contact-row').getByLabel(`Открыть чат с ${anna.username}`).click();
  await annaPage.locator('.direct-call').getByTitle('Показать экран').waitFor();
  await openNavigation(annaPage, viewport, false);
  await annaPage.locator('.direct-call').getByTitle('Показать экран').click();
  await annaPage.getByRole('button', { name: 'Начать трансляцию' }).click();
  await annaPage.locator('.share-banner').waitFor();
  await borisPage.waitForFunction(() => (/** @type {HTMLVideoElement | null} */ (document.querySelector('.screen-panel video'))?.videoWidth ?? 0) > 0);
  return borisPage;
}

/** Three messages in the open direct conversation, each waited for in its history. */
export async function sayInDirect(page) {
  const field = page.getByLabel('Личное сообщение');
  for (const text of ['Вижу твой экран.', 'Покажу свой.', 'Смотри.']) {
    await field.fill(text);
    await field.press('Enter');
    await page.locator('.direct-history .chat-message', { hasText: text }).waitFor();
  }
}

/** On a narrow window the sidebar is an overlay: opens it (or closes it when `open` is false). */
export async function openNavigation(page, viewport, open = true) {
  if (viewport.width > 700) return;
  const isOpen = await page.evaluate(() => document.querySelector('.app.navigation-open') !== null);
  if (isOpen !== open) await page.locator('.topbar .mobile-navigation').click();
}

/** The part of `selector`'s box that is inside the window, and what stands at its centre. */
export function placement(page, selector) {
  return page.evaluate((selector) => {
    const element = document.querySelector(selector);
    if (!element) return null;
    const box = element.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    const top = document.elementFromPoint(x, y);
    return {
      box: { left: box.left, top: box.top, right: box.right, bottom: box.bottom },
      inView: box.top >= 0 && box.left >= 0 && box.bottom <= window.innerHeight && box.right <= window.innerWidth && box.height > 0,
      onTop: top !== null && (top === element || element.contains(top)),
    };
  }, selector);
}

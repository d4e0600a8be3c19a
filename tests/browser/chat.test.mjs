// @ts-check
// The chat between browser contexts on the development server: a channel live and after a
// reload, the rights of the message menu and the server's refusals, the owner's deletion, the
// pin cap, a direct conversation and a direct message whose answer was cut, every request road
// with the server out of reach, a mention told while its channel is not shown, a picture seen
// where it lands, a draft that survives a stopped server, messages typed while the link is open
// but silent, one account's older page replaced while a text waits for its echo, a text whose
// echo was lost in a busy room, a message deleted while its sender's link was cut, a channel
// deleted while it is read, the joined voice room's chat shown again, and a long history drawn
// as it comes into view.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import {
  PASSWORD, messageRow, openChannel, openDirect, openMessageMenu, reloadAndSignIn, sendText as send, startChatSite, toast,
} from './chat-page.mjs';
import WebSocket from 'ws';
import { signInPage, until } from './harness.mjs';
import { client } from '../../devserver/test/helpers.mjs';
import { rgbPng } from './rgb-png.mjs';

let site;

before(async () => { site = await startChatSite(); });
after(async () => { await site?.close(); });


/** How often the club's channel keeps the text. */
const storedTimes = (club, body) => site.server.store.roomHistory(club.text.id, 500).filter((message) => message.body === body).length;

/**
 * A page of its own signed in as `who` and showing the club's channel, under a fake clock. Its
 * sockets pass frames both ways until `hold` stops them: "both" holds every frame and the
 * server's close, which then never arrives, "server" only the server's frames; a held socket
 * stays open. Sockets opened later pass again. `outgoing` may rewrite the page's frames.
 */
async function heldPage(who, club, outgoing = (/** @type {string} */ text) => text) {
  const context = await site.browser.newContext({ viewport: { width: 1150, height: 800 } });
  const page = await context.newPage();
  await page.clock.install();
  /** @type {{ held: '' | 'both' | 'server' }[]} */
  const routes = [];
  await page.routeWebSocket(/\/ws$/, (ws) => {
    const route = { held: /** @type {'' | 'both' | 'server'} */ ('') };
    routes.push(route);
    const server = ws.connectToServer();
    ws.onMessage((message) => { if (route.held !== 'both') server.send(outgoing(String(message))); });
    server.onMessage((message) => { if (route.held === '') ws.send(message); });
    server.onClose((code, reason) => { if (route.held !== 'both') void ws.close({ code, reason }); });
  });
  await signInPage(page, site.server.url, who.name, PASSWORD);
  await openChannel(page, club);
  /** @param {'' | 'both' | 'server'} how */
  const hold = (how) => { for (const route of routes) route.held = how; };
  return { page, context, hold };
}

describe('channel chat', () => {
  test('live and after a reload, rights with the server\'s 403, the owner\'s deletion and the eleventh pin', async () => {
    const [ann, bob] = [await site.account('ann'), await site.account('bob')];
    const club = await site.community(ann, [bob]);
    const [annPage, bobPage] = [await site.signIn(ann), await site.signIn(bob)];
    for (const page of [annPage, bobPage]) await openChannel(page, club);
    const placeholder = `Сообщение в #${club.text.name}`;

    await send(bobPage, placeholder, 'привет от Боба');
    await send(annPage, placeholder, 'правила канала');
    for (const page of [annPage, bobPage]) {
      await messageRow(page, 'правила канала').waitFor();
      assert.equal(await messageRow(page, 'привет от Боба').count(), 1);
    }
    assert.equal(await bobPage.getByPlaceholder(placeholder).inputValue(), '');

    // The stored history and the server's merge without duplicates.
    await reloadAndSignIn(bobPage, bob);
    await openChannel(bobPage, club);
    await messageRow(bobPage, 'правила канала').waitFor();
    assert.equal(await bobPage.locator('.chat-message').count(), 2);

    // A member may not pin or delete another's message: disabled in the menu, refused by the server.
    let menu = await openMessageMenu(bobPage, 'правила канала');
    assert.equal(await menu.getByRole('menuitem', { name: 'Закрепить сообщение' }).isDisabled(), true);
    assert.equal(await menu.getByRole('menuitem', { name: 'Удалить сообщение' }).isDisabled(), true);
    await bobPage.keyboard.press('Escape');
    const annMessage = site.server.store.roomHistory(club.text.id, 10).find((message) => message.body === 'правила канала');
    const prefix = `/api/chat/room/${club.text.id}/`;
    for (const action of ['pin', 'delete']) {
      const refused = await site.rest(prefix + action, bob.token, { messageId: annMessage.id, message: annMessage });
      assert.deepEqual([refused.status, refused.json.error], [403, 'Недостаточно прав']);
    }

    // The owner deletes Bob's message: gone on both pages at once and after a reload.
    menu = await openMessageMenu(annPage, 'привет от Боба');
    await menu.getByRole('menuitem', { name: 'Удалить сообщение' }).click();
    const confirmation = annPage.getByRole('alertdialog', { name: 'Удалить сообщение?' });
    assert.equal(await confirmation.locator('.delete-preview').textContent(), 'привет от Боба');
    // The two buttons do not touch.
    const gap = await confirmation.evaluate((dialog) => {
      const [cancel, remove] = [...dialog.querySelectorAll(':scope > button')].map((button) => button.getBoundingClientRect());
      // Side by side (inline buttons of unequal borders need not share a top), else one below the other.
      return remove.left > cancel.left ? remove.left - cancel.right : remove.top - cancel.bottom;
    });
    assert.ok(gap >= 8, `the buttons are ${gap} px apart`);
    await confirmation.getByRole('button', { name: 'Удалить' }).click();
    for (const page of [annPage, bobPage]) await messageRow(page, 'привет от Боба').waitFor({ state: 'detached' });
    await reloadAndSignIn(bobPage, bob);
    await openChannel(bobPage, club);
    await messageRow(bobPage, 'правила канала').waitFor();
    assert.equal(await messageRow(bobPage, 'привет от Боба').count(), 0);

    // Bob holds ten pins of his own messages; the eleventh is refused with the server's text.
    const own = [];
    for (let index = 0; index < 11; index += 1) {
      const message = {
        id: randomUUID(), room_id: club.text.id, user_id: bob.id, username: bob.name, body: `заметка ${index}`,
        created_at: new Date(Date.now() - (11 - index) * 1000).toISOString(),
      };
      site.server.store.addRoomMessage(club.text.id, message);
      own.push(message);
    }
    for (const message of own.slice(0, 10)) assert.equal((await site.rest(`${prefix}pin`, bob.token, { messageId: message.id })).status, 200);
    await reloadAndSignIn(bobPage, bob);
    await openChannel(bobPage, club);
    await bobPage.getByText('Закреплённые · 10').waitFor();
    menu = await openMessageMenu(bobPage, 'заметка 10');
    await menu.getByRole('menuitem', { name: 'Закрепить сообщение' }).click();
    await toast(bobPage).filter({ hasText: /^Можно закрепить не больше 10 сообщений$/ }).waitFor();
    await bobPage.getByTitle('Закреплённые сообщения').click();
    const pins = bobPage.getByRole('dialog', { name: 'Закреплённые сообщения' });
    await pins.getByText('Ваши закрепления: 10 из 10', { exact: false }).waitFor();
    assert.equal(await pins.locator('article').count(), 10);
    await pins.press('Escape');
    await pins.waitFor({ state: 'detached' });
    for (const page of [annPage, bobPage]) await page.context().close();
  });
});

describe('direct conversation', () => {
  /** Two friends, each with their conversation open. */
  async function friendsTalking() {
    const [ann, bob] = [await site.account('ann'), await site.account('bob')];
    await site.befriend(ann, bob);
    const [annPage, bobPage] = [await site.signIn(ann), await site.signIn(bob)];
    await openDirect(annPage, bob.name);
    await openDirect(bobPage, ann.name);
    return { ann, bob, annPage, bobPage };
  }

  test('a message shows live on both sides, the sender\'s once', async () => {
    const { bob, annPage, bobPage } = await friendsTalking();
    await send(annPage, `Написать @${bob.name}`, 'личное привет');
    await messageRow(bobPage, 'личное привет').waitFor();
    await messageRow(annPage, 'личное привет').waitFor();
    // The send's answer and the server's push of the same message.
    assert.equal(await messageRow(annPage, 'личное привет').count(), 1);
    assert.equal(await annPage.getByLabel('Личное сообщение').inputValue(), '');
    // Either side pins any message of the conversation.
    const menu = await openMessageMenu(bobPage, 'личное привет');
    assert.equal(await menu.getByRole('menuitem', { name: 'Закрепить сообщение' }).isDisabled(), false);
    assert.equal(await menu.getByRole('menuitem', { name: 'Удалить сообщение' }).isDisabled(), true);
    await menu.getByRole('menuitem', { name: 'Закрепить сообщение' }).click();
    await annPage.getByText('Закреплённые · 1').waitFor();
    for (const page of [annPage, bobPage]) await page.context().close();
  });

  test('a message whose answer is cut after the server stored it, sent again with Enter, is one message on both sides', async () => {
    const { ann, bob, annPage, bobPage } = await friendsTalking();
    // The first send reaches the server and is stored; its answer never reaches the page.
    let cut = true;
    await annPage.route('**/api/direct/*/messages', async (route) => {
      if (route.request().method() !== 'POST' || !cut) return route.fallback();
      cut = false;
      await route.fetch();
      return route.abort('failed');
    });
    const field = annPage.getByLabel('Личное сообщение');
    await send(annPage, `Написать @${bob.name}`, 'личное раз');
    await toast(annPage).waitFor();
    assert.equal(await field.inputValue(), 'личное раз');
    await field.press('Enter');
    await until(async () => await field.inputValue() === '', 'the field cleared by the answer');
    // The pushes come in order: once the next message is in, so would a second copy be.
    await send(annPage, `Написать @${bob.name}`, 'личное два');
    const { json: { id } } = await site.rest(`/api/direct/${bob.id}`, ann.token, {});
    assert.equal(site.server.store.conversations.get(id).messages.filter((message) => message.body === 'личное раз').length, 1);
    for (const page of [annPage, bobPage]) {
      await messageRow(page, 'личное два').waitFor();
      assert.equal(await messageRow(page, 'личное раз').count(), 1, page === annPage ? 'Ann' : 'Bob');
    }
    for (const page of [annPage, bobPage]) await page.context().close();
  });
});

describe('the server out of reach', () => {
  const UNREACHABLE = 'Сервер недоступен. Проверьте подключение и попробуйте снова.';
  const picture = { name: 'снимок.png', mimeType: 'image/png', buffer: rgbPng(300, 100, (x) => [x % 256, 90, 160]) };
  /**
   * Each road: what the page does while the server still answers, what it does once every REST
   * request goes unanswered (the realtime link stays), and where it says so.
   * @type {{ road: string, ready: (page: import('playwright-core').Page, club: any, bob: any) => Promise<unknown>,
   *   act: (page: import('playwright-core').Page, club: any, bob: any) => Promise<unknown>,
   *   said: (page: import('playwright-core').Page) => import('playwright-core').Locator, kept?: (page: import('playwright-core').Page) => Promise<unknown> }[]}
   */
  const roads = [
    {
      road: 'a direct message',
      ready: (page, _club, bob) => openDirect(page, bob.name),
      act: (page, _club, bob) => send(page, `Написать @${bob.name}`, 'не дошло'),
      said: toast,
      kept: async (page) => assert.equal(await page.getByLabel('Личное сообщение').inputValue(), 'не дошло'),
    },
    {
      road: 'a picture into a direct conversation',
      ready: (page, _club, bob) => openDirect(page, bob.name),
      act: (page) => page.setInputFiles('.direct-history input[type=file]', picture),
      said: toast,
    },
    {
      road: 'a picture into a channel',
      ready: (page, club) => openChannel(page, club),
      act: (page) => page.setInputFiles('.chat input[type=file]', picture),
      said: toast,
    },
    {
      road: 'a pin, a REST action on a message',
      ready: async (page, club) => {
        await openChannel(page, club);
        await send(page, `Сообщение в #${club.text.name}`, 'закрепить бы');
        await messageRow(page, 'закрепить бы').waitFor();
      },
      act: async (page) => (await openMessageMenu(page, 'закрепить бы')).getByRole('menuitem', { name: 'Закрепить сообщение' }).click(),
      said: toast,
    },
    {
      road: 'a new server',
      ready: async () => undefined,
      act: async (page) => {
        await page.getByRole('button', { name: 'Создать сервер', exact: true }).click();
        await page.locator('.workspace-modal').getByLabel('Название сервера').fill('Новый');
        await page.locator('.workspace-modal').getByRole('button', { name: 'Создать' }).click();
      },
      said: (page) => page.locator('.workspace-modal [role="alert"]'),
    },
    {
      road: 'the avatar',
      ready: (page) => page.locator('.topbar').getByTitle('Настройки').click(),
      act: (page) => page.getByLabel('Загрузить аватар').setInputFiles(picture),
      said: (page) => page.locator('.avatar-settings [role="status"]'),
    },
  ];
  for (const { road, ready, act, said, kept } of roads) {
    test(`${road}: the Russian text that the server cannot be reached`, async () => {
      const [ann, bob] = [await site.account('ann'), await site.account('bob')];
      await site.befriend(ann, bob);
      const club = await site.community(ann, [bob]);
      const page = await site.signIn(ann);
      await ready(page, club, bob);
      await page.route(/\/api\//, (route) => route.abort('connectionrefused'));
      await act(page, club, bob);
      const place = said(page);
      await place.waitFor();
      assert.equal((await place.textContent())?.trim(), UNREACHABLE);
      await kept?.(page);
      await page.context().close();
    });
  }
});

describe('a mention', () => {
  test('is not told over its own channel shown, and is told once its reader went home with the channel still held', async () => {
    const [ann, bob] = [await site.account('ann'), await site.account('bob')];
    const club = await site.community(ann, [bob]);
    const bobPage = await site.signIn(bob);
    await openChannel(bobPage, club);
    const annSocket = await client(site.server, ann.token);
    annSocket.send({ type: 'text.subscribe', roomId: club.text.id });
    const say = async (body) => {
      annSocket.send({ type: 'chat.send', roomId: club.text.id, body });
      await annSocket.next('chat.message', (frame) => frame.message.body === body);
    };
    const activity = bobPage.locator('.activity-button');

    await say(`@${bob.name} здесь`);
    await messageRow(bobPage, `@${bob.name} здесь`).waitFor();
    assert.equal(await toast(bobPage).count(), 0);
    assert.equal(await activity.textContent(), 'События · 0');

    // The home button leaves the channel's subscription in place.
    await bobPage.getByTitle('Друзья и звонки').click();
    await bobPage.locator('.chat h2', { hasText: `Канал «${club.text.name}»` }).waitFor({ state: 'detached' });
    await say(`@${bob.name}, посмотри`);
    await toast(bobPage).filter({ hasText: `${ann.name} в #${club.text.name}: @${bob.name}, посмотри` }).waitFor();
    await bobPage.getByText('События · 1').waitFor();
    annSocket.ws.close();
    await bobPage.context().close();
  });
});

describe('a picture in the list', () => {
  const PICTURE = { name: 'снимок.png', mimeType: 'image/png', buffer: rgbPng(800, 600, (x, y) => [(x * 7) % 256, (y * 5) % 256, 140]) };

  /** Whether the list, taller than its box, shows its last row and the picture whole once the picture has its height. */
  const pictureSeen = (page, list) => page.evaluate(async (list) => {
    const img = /** @type {HTMLImageElement} */ (document.querySelector(`${list} img[alt="Изображение в чате"]`));
    await img.decode();
    // A frame for the list to follow the picture's height.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const scroller = /** @type {Element} */ (document.querySelector(list));
    const shown = scroller.getBoundingClientRect();
    const picture = img.getBoundingClientRect();
    const rows = scroller.querySelectorAll('.chat-message');
    const last = /** @type {Element} */ (rows[rows.length - 1]).getBoundingClientRect();
    return {
      seen: {
        scrolls: scroller.scrollHeight > scroller.clientHeight,
        lastRowShown: last.bottom <= shown.bottom + 1,
        pictureShown: picture.height > 100 && picture.top >= shown.top && picture.bottom <= shown.bottom,
      },
      measured: `scrollTop ${scroller.scrollTop} of ${scroller.scrollHeight} with ${scroller.clientHeight} shown, the picture at ${picture.top}–${picture.bottom} in ${shown.top}–${shown.bottom}`,
    };
  }, list);
  const seen = { scrolls: true, lastRowShown: true, pictureShown: true };
  const check = async (page, list, who) => {
    const { seen: actual, measured } = await pictureSeen(page, list);
    assert.deepEqual(actual, seen, `${who}: ${measured}`);
  };

  test('a picture sent into a channel or a direct conversation is seen where it lands, by sender and receiver', async () => {
    const [ann, bob] = [await site.account('ann'), await site.account('bob')];
    await site.befriend(ann, bob);
    const club = await site.community(ann, [bob]);
    const viewport = { width: 1150, height: 640 };
    const [annPage, bobPage] = [await site.signIn(ann, viewport), await site.signIn(bob, viewport)];
    for (const page of [annPage, bobPage]) await openChannel(page, club);
    await send(annPage, `Сообщение в #${club.text.name}`, 'сейчас пришлю снимок');
    for (const page of [annPage, bobPage]) await messageRow(page, 'сейчас пришлю снимок').waitFor();
    // The list's own «Фото» button: the frame's file buttons offer a file to a peer.
    await annPage.setInputFiles('.chat input[type=file]', PICTURE);
    for (const page of [annPage, bobPage]) {
      await page.locator('.chat img[alt="Изображение в чате"]').waitFor();
      await check(page, '.chat', page === annPage ? 'the sender' : 'the receiver');
    }

    await openDirect(annPage, bob.name);
    await openDirect(bobPage, ann.name);
    await annPage.setInputFiles('.direct-history input[type=file]', PICTURE);
    for (const page of [annPage, bobPage]) {
      await page.locator('.direct-history img[alt="Изображение в чате"]').waitFor();
      await check(page, '.direct-history', page === annPage ? 'the sender' : 'the receiver');
    }
    for (const page of [annPage, bobPage]) await page.context().close();
  });
});

/**
 * `heldPage` with a first text sent and shown: its echo tells the page whether the server
 * keeps ids. Answers the page's field and placeholder too.
 */
async function heldChannel(who, club, outgoing) {
  const held = await heldPage(who, club, outgoing);
  const placeholder = `Сообщение в #${club.text.name}`;
  await send(held.page, placeholder, 'до обрыва');
  await messageRow(held.page, 'до обрыва').waitFor();
  return { ...held, placeholder, field: held.page.getByPlaceholder(placeholder) };
}

describe('a stopped server', () => {
  test('keeps the channel draft and says "Нет связи"', async () => {
    const ann = await site.account('ann');
    const club = await site.community(ann, []);
    const page = await site.signIn(ann);
    await openChannel(page, club);
    await site.server.close();
    try {
      await page.locator('.statusbadge', { hasText: 'Нет связи' }).waitFor();
      await send(page, `Сообщение в #${club.text.name}`, 'не потеряйся');
      await toast(page).filter({ hasText: 'Нет связи' }).waitFor();
      assert.equal(await page.getByPlaceholder(`Сообщение в #${club.text.name}`).inputValue(), 'не потеряйся');
    } finally {
      await site.server.listen();
    }
    // Once the link is back, the kept draft goes out.
    await page.locator('.statusbadge', { hasText: 'В сети' }).waitFor();
    await page.getByPlaceholder(`Сообщение в #${club.text.name}`).press('Enter');
    await messageRow(page, 'не потеряйся').waitFor();
    await page.context().close();
  });
});

/** A page's frames with their ids taken off: a server that ignores ids, played. */
const withoutIds = (/** @type {string} */ text) => {
  const frame = JSON.parse(text);
  if (frame.type === 'chat.send') delete frame.clientId;
  return JSON.stringify(frame);
};

describe('a link that stays open but delivers nothing', () => {
  for (const keepsIds of [true, false]) {
    test(keepsIds
      ? 'messages typed then go out once each after reconnection, under their ids, and nothing comes back into the field'
      : 'messages typed then, from a server that ignores ids, come back into the field with "Нет связи", and go out once after reconnection', async () => {
      const ann = await site.account('ann');
      const club = await site.community(ann, []);
      const { page, context, hold, placeholder, field } = await heldChannel(ann, club, keepsIds ? undefined : withoutIds);
      hold('both');
      for (const text of ['первое', 'второе']) {
        await send(page, placeholder, text);
        assert.equal(await field.inputValue(), '', 'the field clears as the frame goes out');
      }
      // Past the pong timeout (30 s) and a heartbeat tick (10 s): the session gives the link up.
      await page.clock.fastForward(41_000);
      if (keepsIds) {
        await messageRow(page, 'второе').waitFor();
        assert.deepEqual([storedTimes(club, 'первое'), storedTimes(club, 'второе')], [1, 1]);
        assert.equal(await field.inputValue(), '');
        assert.equal(await messageRow(page, 'первое').count(), 1);
      } else {
        await toast(page).filter({ hasText: 'Нет связи' }).waitFor();
        await page.waitForFunction((text) => /** @type {HTMLInputElement | null} */ (document.querySelector('.compose input'))?.value === text, 'первое второе');
        assert.deepEqual([storedTimes(club, 'первое'), storedTimes(club, 'второе'), storedTimes(club, 'первое второе')], [0, 0, 0]);

        await page.locator('.statusbadge', { hasText: 'В сети' }).waitFor();
        await field.press('Enter');
        await messageRow(page, 'первое второе').waitFor();
        assert.equal(await messageRow(page, 'первое второе').count(), 1);
        assert.deepEqual([storedTimes(club, 'первое'), storedTimes(club, 'второе'), storedTimes(club, 'первое второе')], [0, 0, 1]);
        assert.equal(await field.inputValue(), '');
      }
      await context.close();
    });
  }
});

describe('one account on two pages', () => {
  const DUPLICATE = 'Аккаунт открыт на другом устройстве. Войдите снова.';
  for (const held of [false, true]) {
    test(`the older page ${held ? 'whose close never arrives' : 'closed with 4001'} shows the duplicate notice over its returned text, marked as maybe sent; the newer page shows it stored and keeps working`, async () => {
      const ann = await site.account('ann');
      const club = await site.community(ann, []);
      const { page: older, context, hold } = await heldPage(ann, club);
      const placeholder = `Сообщение в #${club.text.name}`;
      // The text is stored; its echo never reaches the older page.
      hold('server');
      await send(older, placeholder, 'ждёт эха');
      await until(() => storedTimes(club, 'ждёт эха') === 1, 'the text stored');
      if (held) hold('both');

      const newer = await site.signIn(ann);
      await openChannel(newer, club);
      await messageRow(newer, 'ждёт эха').waitFor();
      await send(newer, placeholder, 'со второй страницы');
      await messageRow(newer, 'со второй страницы').waitFor();
      // Past the pong timeout and a heartbeat tick the held page gives its link up and signs in again.
      if (held) await older.clock.fastForward(41_000);
      await older.waitForFunction((text) => /** @type {HTMLInputElement | null} */ (document.querySelector('.compose input'))?.value === text, 'ждёт эха');
      assert.equal((await newer.locator('.statusbadge').textContent())?.trim(), 'В сети');
      assert.equal(await toast(newer).count(), 0);
      assert.equal(await toast(older).textContent(), DUPLICATE);
      assert.equal(await older.locator('.compose-note').textContent(), 'Возможно, уже отправлено: проверьте историю канала');
      assert.equal((await older.locator('.statusbadge').textContent())?.trim(), 'На другом устройстве');
      // Enter on the returned text says why nothing goes out.
      await older.getByPlaceholder(placeholder).press('Enter');
      assert.equal(await toast(older).textContent(), DUPLICATE);
      assert.equal(await older.getByPlaceholder(placeholder).inputValue(), 'ждёт эха');

      await send(newer, placeholder, 'вторая всё ещё в сети');
      await messageRow(newer, 'вторая всё ещё в сети').waitFor();
      assert.equal(storedTimes(club, 'ждёт эха'), 1);
      assert.equal(await messageRow(newer, 'ждёт эха').count(), 1);
      await context.close();
      await newer.context().close();
    });
  }
});

describe('a busy room over a cut', () => {
  for (const keepsIds of [true, false]) {
    test(`a text stored before the cut whose echo was lost is posted once, 120 messages later${keepsIds ? '' : ', and from a server that ignores ids comes back marked as maybe sent'}`, async () => {
      const [ann, bob] = [await site.account('ann'), await site.account('bob')];
      const club = await site.community(ann, [bob]);
      const { page, context, hold, placeholder, field } = await heldChannel(bob, club, keepsIds ? undefined : withoutIds);

      hold('server');
      await send(page, placeholder, 'дошло до сервера');
      await until(() => storedTimes(club, 'дошло до сервера') === 1, 'the text stored');
      const other = new WebSocket(`${site.server.url.replace('http', 'ws')}/ws`);
      await new Promise((resolve, reject) => { other.once('open', resolve); other.once('error', reject); });
      other.send(JSON.stringify({ type: 'auth', token: ann.token, device: 'web' }));
      other.send(JSON.stringify({ type: 'text.subscribe', roomId: club.text.id }));
      for (let at = 0; at < 120; at += 1) other.send(JSON.stringify({ type: 'chat.send', roomId: club.text.id, body: `занято ${at}` }));
      await until(() => storedTimes(club, 'занято 119') === 1, 'the busy room');
      other.close();

      // Past the pong timeout and a heartbeat tick the page gives the link up and comes back.
      await page.clock.fastForward(41_000);
      await messageRow(page, 'занято 119').waitFor();
      if (keepsIds) {
        await messageRow(page, 'дошло до сервера').waitFor();
        assert.equal(await field.inputValue(), '');
        assert.equal(await page.locator('.compose-note').count(), 0);
      } else {
        await page.waitForFunction((text) => /** @type {HTMLInputElement | null} */ (document.querySelector('.compose input'))?.value === text, 'дошло до сервера');
        assert.equal(await page.locator('.compose-note').textContent(), 'Возможно, уже отправлено: проверьте историю канала');
      }
      assert.equal(storedTimes(club, 'дошло до сервера'), 1);
      assert.equal(await messageRow(page, 'дошло до сервера').count(), keepsIds ? 1 : 0);
      await context.close();
    });
  }
});

describe('a message deleted while its sender\'s link is cut', () => {
  test('stays deleted: sent again under its id after the cut, it shows on no member\'s page and does not come back', async () => {
    const [ann, bob, carl, dave] = [await site.account('ann'), await site.account('bob'), await site.account('carl'), await site.account('dave')];
    const club = await site.community(ann, [bob, carl, dave]);
    const [annPage, carlPage] = [await site.signIn(ann), await site.signIn(carl)];
    for (const page of [annPage, carlPage]) await openChannel(page, club);
    const { page: bobPage, context, hold, placeholder, field } = await heldChannel(bob, club);
    const pages = [annPage, bobPage, carlPage];
    for (const page of pages) await messageRow(page, 'до обрыва').waitFor();

    // Stored, and its echo lost: the owner deletes it meanwhile.
    hold('server');
    await send(bobPage, placeholder, 'удалят');
    await messageRow(annPage, 'удалят').waitFor();
    const [stored] = site.server.store.roomHistory(club.text.id, 10).filter((message) => message.body === 'удалят');
    assert.equal((await site.rest(`/api/chat/room/${club.text.id}/delete`, ann.token, { messageId: stored.id })).status, 200);
    for (const page of [annPage, carlPage]) await messageRow(page, 'удалят').waitFor({ state: 'detached' });
    // A busy room: the fresh history no longer reaches back to the text, which goes out again under its id.
    const other = await client(site.server, dave.token);
    other.send({ type: 'text.subscribe', roomId: club.text.id });
    for (let at = 0; at < 120; at += 1) other.send({ type: 'chat.send', roomId: club.text.id, body: `занято ${at}` });
    await until(() => storedTimes(club, 'занято 119') === 1, 'the busy room');
    other.ws.close();

    // Past the pong timeout and a heartbeat tick the page gives the link up and comes back.
    await bobPage.clock.fastForward(41_000);
    await messageRow(bobPage, 'занято 119').waitFor();
    await send(bobPage, placeholder, 'после обрыва');
    for (const page of pages) {
      await messageRow(page, 'после обрыва').waitFor();
      assert.equal(await messageRow(page, 'удалят').count(), 0, page === bobPage ? 'Bob' : page === annPage ? 'Ann' : 'Carl');
    }
    assert.equal(storedTimes(club, 'удалят'), 0);
    assert.equal(await field.inputValue(), '');
    await context.close();
    for (const page of [annPage, carlPage]) await page.context().close();
  });
});

describe('a deleted channel', () => {
  for (const inVoice of [true, false]) {
    test(`moves its reader ${inVoice ? 'to the joined voice room\'s chat' : 'to the community\'s first text channel'} with "Канал удалён" once, the draft kept`, async () => {
      const [ann, bob] = [await site.account('ann'), await site.account('bob')];
      const club = await site.community(ann, [bob]);
      const { json: { id: removedId } } = await site.rest(`/api/communities/${club.id}/channels`, ann.token, { name: 'удаляемый', kind: 'text' });
      const page = await site.signIn(bob);
      await openChannel(page, club);
      await send(page, `Сообщение в #${club.text.name}`, 'в общем канале');
      await messageRow(page, 'в общем канале').waitFor();
      const channel = (name) => page.locator('.sidebar .channel', { hasText: name });
      if (inVoice) {
        await channel('Голосовой').click();
        await page.locator('.active-connection').waitFor();
      }
      await channel('удаляемый').click();
      await page.locator('.chat h2', { hasText: 'Канал «удаляемый»' }).waitFor();
      await page.getByPlaceholder('Сообщение в #удаляемый').fill('черновик');
      const notices = [];
      await page.exposeFunction('noticeShown', (text) => notices.push(text));
      await page.evaluate(() => new MutationObserver(() => {
        const shown = document.querySelector('.toast')?.textContent;
        if (shown) /** @type {any} */ (window).noticeShown(shown);
      }).observe(document.body, { childList: true, subtree: true, characterData: true }));

      await site.rest(`/api/channels/${removedId}/delete`, ann.token, {});
      const next = inVoice ? 'Голосовой' : club.text.name;
      await page.locator('.chat h2', { hasText: `Канал «${next}»` }).waitFor();
      const field = page.getByPlaceholder(`Сообщение в #${next}`);
      assert.equal(await field.inputValue(), 'черновик');
      await toast(page).filter({ hasText: 'Канал удалён' }).waitFor();
      if (!inVoice) await messageRow(page, 'в общем канале').waitFor();
      await field.press('Enter');
      await messageRow(page, 'черновик').waitFor();
      const nextRoom = inVoice ? (await site.rest('/api/bootstrap', bob.token)).json.rooms.find((known) => known.community_id === club.id && known.kind === 'voice') : club.text;
      assert.equal(site.server.store.roomHistory(nextRoom.id, 10).filter((message) => message.body === 'черновик').length, 1);
      assert.deepEqual([...new Set(notices)], ['Канал удалён']);
      await page.context().close();
    });
  }
});

describe('a channel deleted while the link is lost', () => {
  test('gives the text sent into it back, into the field of the channel shown instead', async () => {
    const [ann, bob] = [await site.account('ann'), await site.account('bob')];
    const club = await site.community(ann, [bob]);
    const { json: { id: removedId } } = await site.rest(`/api/communities/${club.id}/channels`, ann.token, { name: 'удаляемый', kind: 'text' });
    const { page, context, hold } = await heldPage(bob, club);
    await page.locator('.sidebar .channel', { hasText: 'удаляемый' }).click();
    await page.locator('.chat h2', { hasText: 'Канал «удаляемый»' }).waitFor();
    hold('both');
    await send(page, 'Сообщение в #удаляемый', 'в пропасть');
    await site.rest(`/api/channels/${removedId}/delete`, ann.token, {});
    // Past the pong timeout and a heartbeat tick: the link is given up, and the next one learns of the deletion.
    await page.clock.fastForward(41_000);
    const field = page.getByPlaceholder(`Сообщение в #${club.text.name}`);
    await field.waitFor();
    await until(async () => await field.inputValue() === 'в пропасть', 'the lost text in the field of the channel shown instead');
    await field.press('Enter');
    await messageRow(page, 'в пропасть').waitFor();
    assert.equal(storedTimes(club, 'в пропасть'), 1);
    await context.close();
  });
});

describe('the joined voice room\'s chat', () => {
  // Two roads back: the room in the sidebar, and the connection bar's back button from home.
  for (const road of ['the sidebar', 'the connection bar from home']) {
    test(`shows its own messages and its draft again when its reader comes back to it from a text channel by ${road}`, async () => {
      const [ann, bob] = [await site.account('ann'), await site.account('bob')];
      const club = await site.community(ann, [bob]);
      const page = await site.signIn(bob);
      await openChannel(page, club);
      await send(page, `Сообщение в #${club.text.name}`, 'в общем канале');
      await messageRow(page, 'в общем канале').waitFor();
      const channel = (name) => page.locator('.sidebar .channel', { hasText: name });
      await channel('Голосовой').click();
      await page.locator('.active-connection').waitFor();
      await send(page, 'Сообщение в #Голосовой', 'в голосовом');
      await messageRow(page, 'в голосовом').waitFor();
      await page.getByPlaceholder('Сообщение в #Голосовой').fill('черновик голосового');
      await channel(club.text.name).click();
      await messageRow(page, 'в общем канале').waitFor();
      if (road === 'the sidebar') {
        await channel('Голосовой').click();
      } else {
        await page.locator('.rail button[title="Друзья и звонки"]').click();
        await page.getByTitle('Вернуться к активному подключению').click();
      }
      await page.locator('.chat h2', { hasText: 'Канал «Голосовой»' }).waitFor();
      await messageRow(page, 'в голосовом').waitFor();
      assert.equal(await messageRow(page, 'в общем канале').count(), 0, 'the text channel\'s messages under the voice room');
      assert.equal(await page.getByPlaceholder('Сообщение в #Голосовой').inputValue(), 'черновик голосового');
      await page.context().close();
    });
  }
});

describe('a link lost while texts go out', () => {
  test('texts the server stored show once on both pages and never come back; one it never got goes out once', async () => {
    const [ann, bob] = [await site.account('ann'), await site.account('bob')];
    const club = await site.community(ann, [bob]);
    const annPage = await site.signIn(ann);
    const bobContext = await site.browser.newContext({ viewport: { width: 1150, height: 800 } });
    const bobPage = await bobContext.newPage();
    await bobPage.clock.install();
    await signInPage(bobPage, site.server.url, bob.name, PASSWORD);
    for (const page of [annPage, bobPage]) await openChannel(page, club);
    const placeholder = `Сообщение в #${club.text.name}`;
    const field = bobPage.getByPlaceholder(placeholder);
    const shownOnce = async (body) => {
      for (const page of [annPage, bobPage]) {
        await messageRow(page, body).waitFor();
        assert.equal(await messageRow(page, body).count(), 1, `"${body}" on ${page === annPage ? 'Ann' : 'Bob'}'s page`);
      }
    };
    // Chromium's own network emulation: the open socket's frames wait while it is offline and go
    // when it is back, unless the connection died meanwhile.
    const devtools = await bobContext.newCDPSession(bobPage);
    const offline = (on) => devtools.send('Network.emulateNetworkConditions', { offline: on, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    const loseLink = async (texts) => {
      await offline(true);
      for (const text of texts) {
        await send(bobPage, placeholder, text);
        assert.equal(await field.inputValue(), '', 'the field clears as the frame goes out');
      }
      // Past the pong timeout (30 s) and a heartbeat tick (10 s): the session gives the link up.
      await bobPage.clock.fastForward(41_000);
      await bobPage.locator('.statusbadge', { hasText: 'Нет связи' }).waitFor();
    };

    // The frames reach the server once the link is back: each text is shown once on both pages,
    // nothing comes back into the field, and Enter afterwards posts nothing.
    await loseLink(['первое в общий', 'второе в общий']);
    await offline(false);
    await bobPage.locator('.statusbadge', { hasText: 'В сети' }).waitFor();
    for (const text of ['первое в общий', 'второе в общий']) await shownOnce(text);
    assert.equal(await field.inputValue(), '');
    await field.press('Enter');
    await send(bobPage, placeholder, 'после связи');
    await shownOnce('после связи');
    assert.deepEqual([storedTimes(club, 'первое в общий'), storedTimes(club, 'второе в общий'), storedTimes(club, 'первое в общий второе в общий')], [1, 1, 0]);
    for (const text of ['первое в общий', 'второе в общий']) await shownOnce(text);

    // The connection dies with its frame on it (the server restarts meanwhile): the fresh
    // history does not hold the text, which goes out once under its id and never comes back.
    await loseLink(['третье в общий']);
    await site.server.close();
    assert.equal(storedTimes(club, 'третье в общий'), 0);
    await site.server.listen();
    await offline(false);
    await shownOnce('третье в общий');
    assert.equal(storedTimes(club, 'третье в общий'), 1);
    assert.equal(await field.inputValue(), '');
    for (const page of [annPage, bobPage]) await page.context().close();
  });
});

describe('the list\'s end as its box changes', () => {
  /** How far below the list's bottom edge its last row ends, once a frame has followed the change. */
  const endBelow = (page, list) => page.evaluate(async (list) => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const scroller = /** @type {Element} */ (document.querySelector(list));
    const rows = scroller.querySelectorAll('.chat-message');
    const last = /** @type {Element} */ (rows[rows.length - 1]).getBoundingClientRect();
    return { below: Math.round(last.bottom - scroller.getBoundingClientRect().bottom), box: scroller.clientHeight };
  }, list);
  const atEnd = async (page, list, what) => {
    const { below, box } = await endBelow(page, list);
    assert.ok(below <= 1, `${what}: the last message ends ${below} px below the list's box of ${box} px`);
  };
  // Long enough to wrap into more lines in a narrower window.
  const body = (kind, index) => `${kind} ${index}: ${'длинная строка переписки, чтобы переносилась '.repeat(4)}конец`;

  test('a call block appearing and the window made lower and narrower keep the last message in view, in both lists', async () => {
    const [ann, bob] = [await site.account('ann'), await site.account('bob')];
    await site.befriend(ann, bob);
    const club = await site.community(ann, [bob]);
    const start = Date.now() - 60_000;
    for (let index = 0; index < 40; index += 1) {
      site.server.store.addRoomMessage(club.text.id, {
        id: randomUUID(), room_id: club.text.id, user_id: bob.id, username: bob.name, body: body('канал', index),
        created_at: new Date(start + index * 1000).toISOString(),
      });
    }
    const { json: { id: conversation } } = await site.rest(`/api/direct/${bob.id}`, ann.token, {});
    for (let index = 0; index < 40; index += 1) await site.rest(`/api/direct/${conversation}/messages`, bob.token, { body: body('личное', index) });
    const [annPage, bobPage] = [await site.signIn(ann), await site.signIn(bob)];
    const sizes = [['lower', { width: 1150, height: 560 }], ['narrower', { width: 820, height: 560 }]];

    await openChannel(annPage, club);
    await messageRow(annPage, body('канал', 39)).waitFor();
    await atEnd(annPage, '.chat', 'the channel, opened');
    for (const [change, size] of sizes) {
      await annPage.setViewportSize(size);
      await atEnd(annPage, '.chat', `the channel, the window ${change}`);
    }
    // Scrolled up by the user, the list stays where it was left.
    await annPage.locator('.chat').hover();
    await annPage.mouse.wheel(0, -600);
    await annPage.waitForFunction(() => {
      const list = /** @type {Element} */ (document.querySelector('.chat'));
      return list.scrollTop < list.scrollHeight - list.clientHeight - 500;
    });
    await annPage.setViewportSize({ width: 820, height: 480 });
    const { below } = await endBelow(annPage, '.chat');
    assert.ok(below > 500, `scrolled up, the window lower: the last message ends ${below} px below the list's box`);

    await annPage.setViewportSize({ width: 1150, height: 800 });
    await openDirect(annPage, bob.name);
    await messageRow(annPage, body('личное', 39)).waitFor();
    await atEnd(annPage, '.direct-history', 'the conversation, opened');
    await annPage.getByTitle(`Позвонить ${bob.name}`).click();
    await annPage.locator('.direct-call').waitFor();
    await atEnd(annPage, '.direct-history', 'the conversation, the call block shown');
    for (const [change, size] of sizes) {
      await annPage.setViewportSize(size);
      await atEnd(annPage, '.direct-history', `the conversation with the call block, the window ${change}`);
    }
    await annPage.getByTitle('Отменить вызов').click();
    for (const page of [annPage, bobPage]) await page.context().close();
  });
});

describe('a long stored history', () => {
  test('opens with its newest rows drawn, and draws the older ones as the user scrolls up to them', async () => {
    const [ann, bob] = [await site.account('ann'), await site.account('bob')];
    const club = await site.community(ann, [bob]);
    const annPage = await site.signIn(ann);
    await openChannel(annPage, club);
    // 250 messages from Bob reach Ann's page live and are stored there; the server sends only
    // its last 100 with the history.
    const bobSocket = await client(site.server, bob.token);
    bobSocket.send({ type: 'text.subscribe', roomId: club.text.id });
    await bobSocket.next('chat.history');
    const text = (index) => `история ${index}`;
    for (let index = 1; index <= 250; index += 1) {
      bobSocket.send({ type: 'chat.send', roomId: club.text.id, body: text(index) });
      await bobSocket.next('chat.message', (frame) => frame.message.body === text(index));
      await new Promise((resolve) => setTimeout(resolve, 15));
    }
    bobSocket.ws.close();
    await messageRow(annPage, text(250)).waitFor();
    await reloadAndSignIn(annPage, ann);
    await openChannel(annPage, club);
    await messageRow(annPage, text(250)).waitFor();
    const drawnRows = () => annPage.evaluate(() => [...document.querySelectorAll('.chat .chat-message .message-body')].map((body) => body.textContent));
    const opened = await drawnRows();
    assert.equal(opened.at(-1), text(250), 'the newest message is drawn last');
    assert.ok(opened.length < 250 && !opened.includes(text(1)), `the oldest rows wait: ${opened.length} drawn`);
    assert.ok(await annPage.evaluate(() => {
      const list = /** @type {Element} */ (document.querySelector('.chat'));
      return list.scrollHeight - list.scrollTop - list.clientHeight < 30;
    }), 'the list opens at its end');

    // A window made taller (or zoomed out) shows more of the list without a scroll: what comes
    // into view is drawn, never an empty box.
    const emptyInView = () => annPage.evaluate(() => {
      const shown = /** @type {Element} */ (document.querySelector('.chat')).getBoundingClientRect();
      return [...document.querySelectorAll('.chat .chat-block-undrawn')].filter((box) => {
        const at = box.getBoundingClientRect();
        return at.bottom > shown.top && at.top < shown.bottom;
      }).length;
    });
    await annPage.setViewportSize({ width: 1150, height: 7000 });
    await until(async () => await emptyInView() === 0, 'no empty box in view of the taller window');
    await annPage.setViewportSize({ width: 1150, height: 800 });

    // A jump to the start draws the oldest rows; reading down from there draws every row, in order.
    await annPage.evaluate(() => /** @type {Element} */ (document.querySelector('.chat')).scrollTo(0, 0));
    await messageRow(annPage, text(1)).waitFor();
    await annPage.evaluate(async () => {
      const list = /** @type {Element} */ (document.querySelector('.chat'));
      for (let top = 0; top < list.scrollHeight; top += list.clientHeight) {
        list.scrollTo(0, top);
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      }
    });
    await annPage.waitForFunction(() => document.querySelectorAll('.chat .chat-block-undrawn').length === 0);
    assert.deepEqual(await drawnRows(), Array.from({ length: 250 }, (_, index) => text(index + 1)));
    await annPage.context().close();
  });
});

describe('the more button of a row', () => {
  /** The two screenshots' pixels compared in the page: how many differ, and by how much at most. */
  const difference = (page, a, b) => page.evaluate(async ({ a, b }) => {
    const pixels = async (png) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      [canvas.width, canvas.height] = [image.width, image.height];
      const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
      context.drawImage(image, 0, 0);
      return { size: `${image.width}×${image.height}`, data: context.getImageData(0, 0, image.width, image.height).data };
    };
    const [first, second] = [await pixels(a), await pixels(b)];
    let differing = 0;
    let most = 0;
    for (let index = 0; index < first.data.length; index += 4) {
      const gap = Math.max(...[0, 1, 2].map((channel) => Math.abs((first.data[index + channel] ?? 0) - (second.data[index + channel] ?? 0))));
      if (gap > 0) differing += 1;
      most = Math.max(most, gap);
    }
    return { sizes: [first.size, second.size], differing, most };
  }, { a: a.toString('base64'), b: b.toString('base64') });

  test('draws the icon set\'s ellipsis, shows on the hovered or focused row only, and Tab reaches it', async () => {
    const { createElement } = await import('react');
    const { renderToStaticMarkup } = await import('react-dom/server');
    const { Ellipsis } = await import('lucide-react');
    const ann = await site.account('ann');
    const club = await site.community(ann, []);
    for (const [index, text] of ['первая строка', 'вторая строка'].entries()) {
      site.server.store.addRoomMessage(club.text.id, {
        id: randomUUID(), room_id: club.text.id, user_id: ann.id, username: ann.name, body: text,
        created_at: new Date(Date.now() - 10_000 + index * 1000).toISOString(),
      });
    }
    const page = await site.signIn(ann);
    await openChannel(page, club);
    const [first, second] = [messageRow(page, 'первая строка'), messageRow(page, 'вторая строка')];
    await second.waitFor();
    assert.equal(await page.locator('.chat-message svg').count(), 0, 'a row draws no icon element');

    // Beside it, the button as it was drawn with the icon set's own element.
    await first.locator('.message-more').evaluate((button, icon) => {
      const style = document.createElement('style');
      style.textContent = '.message-more.drawn-by-the-set::before { content: none; }';
      document.head.append(style);
      const drawn = /** @type {HTMLElement} */ (button.cloneNode());
      drawn.classList.add('drawn-by-the-set');
      drawn.innerHTML = icon;
      button.after(drawn);
    }, renderToStaticMarkup(createElement(Ellipsis, { size: 19 })));
    const opacity = (row) => row.locator('.message-more').first().evaluate((button) => getComputedStyle(button).opacity);
    assert.deepEqual([await opacity(first), await opacity(second)], ['0', '0']);
    await first.locator('.message-body').hover();
    assert.deepEqual([await opacity(first), await opacity(second)], ['1', '0']);
    const shots = await Promise.all(['.message-more:not(.drawn-by-the-set)', '.drawn-by-the-set'].map((selector) => first.locator(selector).screenshot()));
    const { sizes, differing, most } = await difference(page, shots[0], shots[1]);
    assert.equal(sizes[0], sizes[1]);
    // Rasterised once as a mask and once as strokes, a few edge pixels may round apart.
    assert.ok(most <= 8, `${differing} pixels of ${sizes[0]} differ, by up to ${most} of 255`);
    await page.evaluate(() => document.querySelector('.drawn-by-the-set')?.remove());

    // From the second row's text, Tab reaches its more button, which shows, and Enter opens the menu.
    await page.mouse.move(0, 0);
    await second.locator('.message-body').click();
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('title')), 'Действия с сообщением');
    assert.equal(await second.locator('.message-more').evaluate((button) => button === document.activeElement), true);
    assert.deepEqual([await opacity(first), await opacity(second)], ['0', '1']);
    await page.keyboard.press('Enter');
    await page.getByRole('menu').getByRole('menuitem', { name: 'Копировать текст' }).waitFor();
    await page.context().close();
  });
});

// @ts-check
// The walk over every view and state a user reaches, in the real client against the development
// server: each state is built once, by the user's road, and then walked at 1,150 × 760, 850 × 760,
// 700 × 760 (with the sidebar folded and open), 1,150 × 600 and 850 × 560, every control Tab
// reaches held to the checks of control-walk.mjs in one evaluation per state and size. One table
// of views: a view is one row, built on what the rows before it left.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { requestOk, signInPage, startClientSite } from './harness.mjs';
import { findingLines, walkExpression, WALK_SIZES } from './control-walk.mjs';
import { AUTO_SCREEN } from './first-run-scenes.mjs';
import { rgbPng } from './rgb-png.mjs';

/** @typedef {import('playwright-core').Page} Page */

const PASSWORD = 'correct-horse-1';
const HOME_SIZE = { width: 1150, height: 760 };

/**
 * Runs before the page's scripts: a stand-in for the desktop host that grants remote control,
 * so that one side of a call can be controlled.
 */
function standInHost() {
  window.quorvaneHost = {
    invoke: (name) => Promise.resolve(name === 'platform_info' ? 'linux' : null),
    listen: async () => () => undefined,
  };
}

/** @typedef {{ token: string, id: string, username: string, page?: Page }} Person */
/** @returns {Person} */
const person = () => ({ token: '', id: '', username: '' });

let site;
/** Anna walks; Boris and Vera call her and share with her; Grisha asks to be her friend. */
const cast = { anna: person(), boris: person(), vera: person(), grisha: person() };
/** @type {WebSocket[]} */
const sockets = [];
const community = { id: '', code: '', voice: '' };

const api = (path, token, body) => requestOk(site.server.url, path, token, body);

before(async () => {
  site = await startClientSite({ browserArgs: [AUTO_SCREEN, '--disable-features=WebRtcHideLocalIpsWithMdns'] });
  const suffix = process.pid % 1000;
  for (const [who, name] of /** @type {const} */ ([[cast.anna, 'Анна'], [cast.boris, 'Борис'], [cast.vera, 'Вера'], [cast.grisha, 'Гриша']])) {
    who.username = `${name}${suffix}`;
    ({ token: who.token } = await api('/api/auth/register', null, { username: who.username, password: PASSWORD }));
    who.id = (await api('/api/bootstrap', who.token)).user.id;
  }
  const { anna, boris, vera, grisha } = cast;
  for (const friend of [boris, vera]) {
    await api('/api/contacts/request', anna.token, { userId: friend.id });
    await api('/api/contacts/accept', friend.token, { userId: anna.id });
  }
  // A request waiting for Anna's answer, for the friends home's second tab.
  await api('/api/contacts/request', grisha.token, { userId: anna.id });
  // Pictures of their own for Anna and Boris, so their avatars draw a picture.
  for (const [who, colour] of /** @type {const} */ ([[anna, [200, 90, 60]], [boris, [60, 140, 200]]])) {
    await api('/api/profile/avatar', who.token, { png: rgbPng(128, 128, () => colour).toString('base64') });
  }
  const { id } = await api('/api/communities', anna.token, { name: 'Студия' });
  await api(`/api/communities/${id}/channels`, anna.token, { name: 'Игры', kind: 'voice' });
  const { code } = await api(`/api/communities/${id}/invite`, anna.token, {});
  for (const member of [boris, vera]) await api('/api/communities/join', member.token, { code });
  const voice = (await api('/api/bootstrap', anna.token)).rooms.find((room) => room.kind === 'voice' && room.community_id === id && room.name !== 'Игры');
  Object.assign(community, { id, code, voice: voice.id });
});

after(async () => {
  for (const socket of sockets) socket.close();
  await site?.close();
});

/**
 * A signed-in page for one of the cast, at the walk's first size; `scripts` run before the page's own.
 * @param {Person} who
 * @param {(() => void)[]} scripts
 */
async function open(who, ...scripts) {
  const context = await site.browser.newContext({ viewport: HOME_SIZE });
  for (const script of scripts) await context.addInitScript(script);
  const page = await context.newPage();
  who.page = page;
  await signInPage(page, site.server.url, who.username, PASSWORD);
  return page;
}

/** A fresh member of the community in its voice room, as a bare realtime client. */
async function guestInVoice(at) {
  const { token } = await api('/api/auth/register', null, { username: `Гость${process.pid % 1000}x${at}`, password: PASSWORD });
  await api('/api/communities/join', token, { code: community.code });
  const socket = new WebSocket(`${site.server.url.replace('http', 'ws')}/ws`, { origin: site.server.url });
  sockets.push(socket);
  await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
  socket.send(JSON.stringify({ type: 'auth', token, device: 'web' }));
  socket.send(JSON.stringify({ type: 'room.join', roomId: community.voice }));
  return socket;
}

const anna = () => /** @type {Page} */ (cast.anna.page);
const boris = () => /** @type {Page} */ (cast.boris.page);
const vera = () => /** @type {Page} */ (cast.vera.page);

/** Types messages into the field `selector` names and waits for each in the list. */
async function say(page, selector, texts) {
  const field = page.locator(selector);
  for (const text of texts) {
    await field.fill(text);
    await field.press('Enter');
    await page.locator('.chat-message', { hasText: text }).last().waitFor();
  }
}

/** Starts the own screen from the share dialog and waits for the preview's picture. */
async function startShare(page) {
  await page.getByRole('button', { name: 'Начать трансляцию' }).click();
  await page.locator('.share-banner').waitFor();
  await page.waitForFunction(() => (/** @type {HTMLVideoElement | null} */ (document.querySelector('.self-preview video'))?.videoWidth ?? 0) > 0);
}

/** Waits until the screen panel draws the watched picture. */
const watching = (page) => page.waitForFunction(() => (/** @type {HTMLVideoElement | null} */ (document.querySelector('.screen-panel video'))?.videoWidth ?? 0) > 0);

/**
 * @typedef {{ name: string, page?: () => Page, build: () => Promise<unknown>, sizes?: readonly (readonly [number, number])[],
 *   frame?: boolean, marks?: string[] }} View
 */

/**
 * The views, in the order a user meets them. `page` names whose page shows the state (Anna's
 * unless said), `build` makes it from the state before, `sizes` narrows the walk's sizes,
 * `frame` walks the narrow layout with the sidebar open too, `marks` adds the checks of its kind.
 * @type {View[]}
 */
const VIEWS = [
  {
    name: 'sign-in',
    build: async () => {
      const context = await site.browser.newContext({ viewport: HOME_SIZE });
      cast.anna.page = await context.newPage();
      await anna().goto(site.server.url);
      await anna().locator('.login-card').waitFor();
    },
  },
  { name: 'registration', build: () => anna().getByRole('button', { name: 'Нет аккаунта? Зарегистрироваться' }).click() },
  {
    name: 'the friends home',
    frame: true,
    build: async () => {
      await anna().getByRole('button', { name: 'Уже есть аккаунт? Войти' }).click();
      await anna().getByLabel('Имя пользователя').fill(cast.anna.username);
      await anna().getByLabel('Пароль').fill(PASSWORD);
      await anna().getByRole('button', { name: 'Войти', exact: true }).click();
      await anna().getByTitle('Друзья и звонки').click();
      await anna().locator('.friends-home .friend-card').first().waitFor();
    },
  },
  { name: 'the friends home, its requests', frame: true, build: () => anna().locator('.friends-toolbar').getByRole('button', { name: /^Заявки/ }).click() },
  {
    name: 'the friend-removal dialog',
    build: async () => {
      await anna().locator('.friends-toolbar').getByRole('button', { name: /^Все/ }).click();
      await anna().locator('.friend-card', { hasText: cast.vera.username }).getByTitle('Действия с другом').click();
      await anna().getByRole('menuitem', { name: 'Удалить из друзей' }).click();
      await anna().locator('.modal').waitFor();
    },
  },
  {
    name: 'the activity dialog',
    build: async () => {
      await anna().locator('.modal').getByRole('button', { name: 'Отмена' }).click();
      await anna().locator('.sidebar .activity-button').click();
      await anna().locator('.modal').waitFor();
    },
  },
  {
    name: 'a community before a channel is chosen',
    frame: true,
    build: async () => {
      await anna().locator('.modal').getByRole('button', { name: 'Закрыть' }).click();
      await anna().getByRole('button', { name: 'Сервер Студия' }).click();
      await anna().locator('.sidebar .channel', { hasText: 'общий' }).waitFor();
    },
  },
  {
    name: 'a channel with messages and a picture',
    frame: true,
    build: async () => {
      await anna().locator('.sidebar .channel', { hasText: 'общий' }).click();
      await say(anna(), 'main .compose input', ['Привет всем!', 'Собираемся вечером в голосовом.']);
      await anna().locator('.chat-tools input[type=file]').setInputFiles({
        name: 'макет.png', mimeType: 'image/png', buffer: rgbPng(640, 360, (x) => [x % 256, 120, 180]),
      });
      await anna().waitForFunction(() => (/** @type {HTMLImageElement | null} */ (document.querySelector('.chat-image img'))?.naturalWidth ?? 0) > 0);
    },
  },
  {
    name: 'the pins dialog',
    build: async () => {
      await anna().getByTitle('Закреплённые сообщения').click();
      await anna().locator('.modal.chat-pins').waitFor();
    },
  },
  {
    name: 'the delete confirmation',
    build: async () => {
      await anna().getByLabel('Закрыть закреплённые').click();
      await anna().locator('.chat-message', { hasText: 'Привет всем!' }).getByTitle('Действия с сообщением').click();
      await anna().getByRole('menuitem', { name: 'Удалить сообщение' }).click();
      await anna().locator('.modal').waitFor();
    },
  },
  {
    name: 'the picture viewer',
    build: async () => {
      await anna().locator('.modal').getByRole('button', { name: 'Отмена' }).click();
      await anna().getByTitle('Открыть изображение на всё окно').click();
      await anna().locator('.chat-image-viewer img').waitFor();
    },
  },
  ...['Обзор', 'Роли', 'Участники', 'Каналы', 'Уведомления'].map((section, at) => /** @type {View} */ ({
    name: `community settings: ${section}`,
    build: async () => {
      if (at === 0) {
        await anna().getByLabel('Закрыть изображение').click();
        await anna().getByLabel('Меню сервера Студия').click();
        await anna().getByRole('menuitem', { name: 'Настройки сервера' }).click();
      }
      await anna().locator('.server-settings-nav').getByRole('button', { name: section }).click();
    },
  })),
  .../** @type {const} */ ([['Создать сервер', 'the create-server dialog'], ['Присоединиться', 'the join-server dialog'], ['Групповой звонок', 'the group-call dialog']])
    .map(([button, name], at) => /** @type {View} */ ({
      name,
      build: async () => {
        if (at === 0) await anna().getByLabel('Закрыть настройки сервера').click();
        else await anna().locator('.modal').getByLabel('Закрыть').click();
        await anna().locator('.workspace-buttons').getByRole('button', { name: button }).click();
        await anna().locator('.modal').waitFor();
      },
    })),
  {
    name: 'a voice room of one',
    frame: true,
    build: async () => {
      await anna().locator('.modal').getByLabel('Закрыть').click();
      await anna().locator('.sidebar .channel', { hasText: 'Голосовой' }).click();
      await anna().locator('.sidebar .participant.self').waitFor();
    },
  },
  {
    name: 'a voice room of six',
    frame: true,
    build: async () => {
      for (let at = 1; at <= 5; at += 1) await guestInVoice(at);
      await anna().locator('.sidebar .participant').nth(5).waitFor({ state: 'attached' });
    },
  },
  {
    name: 'the voice-switch dialog',
    build: async () => {
      await anna().locator('.sidebar .channel', { hasText: 'Игры' }).click();
      await anna().locator('.modal').waitFor();
    },
  },
  {
    name: 'a voice room beside a watched screen',
    frame: true,
    build: async () => {
      await anna().locator('.modal').getByRole('button', { name: 'Отмена' }).click();
      for (const socket of sockets.splice(0)) socket.close();
      await open(cast.boris, standInHost);
      await boris().getByRole('button', { name: 'Сервер Студия' }).click();
      await boris().locator('.sidebar .channel', { hasText: 'Голосовой' }).click();
      await boris().locator('.bottom-controls').getByRole('button', { name: 'Показать экран' }).click();
      await startShare(boris());
      await watching(anna());
      await say(anna(), 'main .compose input', ['Вижу экран.', 'Что на нём?', 'Таблица за март.', 'Покажи ниже.', 'Спасибо!']);
    },
  },
  {
    name: 'the send-file dialog',
    build: async () => {
      await anna().locator('.bottom-controls').getByTitle('Выберите получателя').selectOption({ label: cast.boris.username });
      await anna().locator('main.content > input[type=file]').setInputFiles({ name: 'отчёт.pdf', mimeType: 'application/pdf', buffer: Buffer.from('отчёт') });
      await anna().locator('.modal.send-file-dialog').waitFor();
    },
  },
  {
    name: 'the incoming-file dialog',
    page: boris,
    build: async () => {
      await anna().locator('.modal.send-file-dialog').getByRole('button', { name: 'Отправить' }).click();
      await boris().locator('.modal .file-info').waitFor();
    },
  },
  {
    name: 'the share dialog',
    build: async () => {
      await boris().locator('.modal').getByRole('button', { name: 'Отклонить' }).click();
      await boris().locator('.share-banner').getByRole('button', { name: 'Остановить' }).click();
      await anna().locator('.screen-panel').waitFor({ state: 'detached' });
      await anna().locator('.bottom-controls').getByRole('button', { name: 'Показать экран' }).click();
      await anna().locator('.modal.share-dialog').waitFor();
    },
  },
  { name: 'a voice room\'s chat while sharing', build: () => startShare(anna()) },
  {
    name: 'the settings page while sharing',
    build: async () => {
      await anna().locator('.topbar').getByTitle('Настройки').click();
      await anna().locator('.settings-page').waitFor();
    },
  },
  {
    name: 'the settings page',
    build: async () => {
      await anna().locator('.self-preview').getByRole('button', { name: 'Остановить' }).click();
      await anna().locator('.self-preview').waitFor({ state: 'detached' });
    },
  },
  {
    name: 'the settings page in voice activity, its microphone test running',
    build: async () => {
      await anna().locator('.settings-grid label', { hasText: 'Активация микрофона' }).locator('select').selectOption('vad');
      await anna().getByRole('button', { name: 'Проверить микрофон' }).click();
      await anna().getByRole('button', { name: 'Остановить проверку' }).waitFor();
    },
  },
  {
    name: 'the settings page in push-to-talk',
    build: async () => {
      await anna().getByRole('button', { name: 'Остановить проверку' }).click();
      await anna().locator('.settings-grid label', { hasText: 'Активация микрофона' }).locator('select').selectOption('ptt');
      await anna().locator('.settings-grid label', { hasText: 'Горячая клавиша' }).waitFor();
    },
  },
  {
    name: 'a direct conversation',
    frame: true,
    build: async () => {
      await anna().getByRole('button', { name: 'Назад к чату' }).click();
      for (const page of [anna(), boris()]) await page.locator('.active-connection').getByTitle('Отключиться от канала').click();
      await anna().getByTitle('Друзья и звонки').click();
      await anna().locator('.sidebar .contact-row').getByLabel(`Открыть чат с ${cast.boris.username}`).click();
      await say(anna(), '.direct-panel .compose input', ['Созвонимся?', 'Есть пять минут.']);
    },
  },
  {
    name: 'a direct call, ringing',
    frame: true,
    build: async () => {
      await anna().locator('.direct-heading').getByTitle(`Позвонить ${cast.boris.username}`).click();
      await anna().locator('.direct-call.ringing').waitFor();
    },
  },
  { name: 'the incoming call', page: boris, build: () => boris().locator('.modal.incoming-call').waitFor() },
  {
    name: 'a direct call, talking',
    frame: true,
    build: async () => {
      await boris().locator('.incoming-call').getByRole('button', { name: 'Ответить' }).click();
      await anna().locator('.direct-call.active').waitFor();
      await boris().locator('.direct-call.active').getByTitle('Показать экран').waitFor();
    },
  },
  {
    name: 'a direct call, sharing',
    frame: true,
    build: async () => {
      await anna().locator('.direct-call').getByTitle('Показать экран').click();
      await startShare(anna());
    },
  },
  {
    name: 'a direct call beside a watched screen',
    frame: true,
    build: async () => {
      await anna().locator('.self-preview').getByRole('button', { name: 'Остановить' }).click();
      await anna().locator('.self-preview').waitFor({ state: 'detached' });
      await boris().locator('.direct-call').getByTitle('Показать экран').click();
      await startShare(boris());
      await watching(anna());
    },
  },
  {
    name: 'a direct call beside a watched screen, sharing too',
    frame: true,
    build: async () => {
      await anna().locator('.direct-call').getByTitle('Показать экран').click();
      await startShare(anna());
      await watching(boris());
    },
  },
  {
    name: 'the control request',
    page: boris,
    build: async () => {
      await anna().locator('.direct-call').getByTitle('Запросить удалённое управление').click();
      await boris().locator('.modal', { hasText: 'Запрос удалённого управления' }).waitFor();
    },
  },
  {
    name: 'a direct call beside a watched screen, sharing and controlled',
    page: boris,
    frame: true,
    build: async () => {
      await boris().getByRole('button', { name: 'Разрешить управление' }).click();
      await boris().locator('.control-banner').waitFor();
    },
  },
  {
    name: 'a direct call beside a watched screen, sharing and controlling',
    frame: true,
    build: () => anna().locator('.direct-call').getByTitle('Прекратить управление').waitFor(),
  },
  {
    name: 'the add-participants dialog',
    build: async () => {
      await open(cast.vera);
      await anna().locator('.direct-call').getByTitle('Добавить участников').click();
      await anna().locator('.modal .check-row').first().waitFor();
    },
  },
  {
    name: 'a group call, ringing',
    frame: true,
    build: async () => {
      await anna().locator('.modal .check-row', { hasText: cast.vera.username }).locator('input').check();
      await anna().getByRole('button', { name: 'Пригласить в звонок' }).click();
      await vera().locator('.modal.incoming-call').waitFor();
      await anna().locator('.direct-call', { hasText: 'Групповой звонок' }).waitFor();
    },
  },
  { name: 'the incoming call to a group call', page: vera, build: () => vera().locator('.modal.incoming-call').waitFor() },
  {
    name: 'a group call, talking',
    frame: true,
    build: async () => {
      await vera().locator('.incoming-call').getByRole('button', { name: 'Ответить' }).click();
      await anna().locator('.direct-call .call-member').nth(2).waitFor();
      await vera().locator('.direct-call.active').waitFor();
    },
  },
  {
    name: 'a group call\'s room',
    frame: true,
    build: async () => {
      await anna().locator('.workspace-call-list button').first().click();
      await anna().locator('.workspace-manage', { hasText: 'Покинуть / удалить звонок' }).waitFor();
    },
  },
  {
    name: 'the leave-or-delete dialog of a group call',
    build: async () => {
      await anna().locator('.workspace-manage', { hasText: 'Покинуть / удалить звонок' }).click();
      await anna().locator('.modal').waitFor();
    },
  },
  {
    name: 'a channel chosen by Enter in the folded sidebar',
    sizes: [[700, 760]],
    marks: ['keyboard'],
    build: async () => {
      await anna().locator('.modal').getByLabel('Закрыть').click();
      await anna().setViewportSize({ width: 700, height: 760 });
      await anna().getByRole('button', { name: 'Сервер Студия' }).click();
      await anna().locator('.topbar .mobile-navigation').click();
      await anna().locator('.sidebar .channel', { hasText: 'общий' }).focus();
      await anna().keyboard.press('Enter');
      await anna().locator('.app.navigation-open').waitFor({ state: 'detached' });
    },
  },
  {
    name: 'a contact chosen by Enter in the folded sidebar',
    sizes: [[700, 760]],
    marks: ['keyboard'],
    build: async () => {
      await anna().setViewportSize({ width: 700, height: 760 });
      await anna().getByTitle('Друзья и звонки').click();
      await anna().locator('.topbar .mobile-navigation').click();
      await anna().locator('.sidebar .contact-row').getByLabel(`Открыть чат с ${cast.boris.username}`).focus();
      await anna().keyboard.press('Enter');
      await anna().locator('.app.navigation-open').waitFor({ state: 'detached' });
    },
  },
];

for (const view of VIEWS) {
  test(view.name, async (t) => {
    await view.build();
    const page = (view.page ?? anna)();
    const problems = [];
    let controls = 0;
    for (const [width, height] of view.sizes ?? WALK_SIZES) {
      await page.setViewportSize({ width, height });
      const passes = view.frame && width <= 700 ? [false, true] : [false];
      for (const navigation of passes) {
        if (navigation) await page.locator('.topbar .mobile-navigation').click();
        // With the sidebar open over the main column, the rail's and the sidebar's controls.
        const walked = await page.evaluate(walkExpression(view.marks, navigation ? '.rail, .sidebar' : null));
        controls = Math.max(controls, walked.controls);
        problems.push(...findingLines(`${width} × ${height}${navigation ? ', the sidebar open' : ''}`, walked));
        if (navigation) await page.locator('.navigation-backdrop').click();
      }
    }
    await page.setViewportSize(HOME_SIZE);
    t.diagnostic(`${controls} controls`);
    assert.deepEqual(problems, []);
  });
}

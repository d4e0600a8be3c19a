// @ts-check
// Communities between three browser contexts on the development server: a server and its
// invitation, joining, roles and rights that follow live, voice rooms with their participants,
// switching and leaving, a deleted channel, a group call, and notification settings.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { requestJson, signInPage, startClientSite, until } from './harness.mjs';

const PASSWORD = 'correct-horse-1';
let site;
let server;
let browser;

before(async () => {
  site = await startClientSite();
  ({ server, browser } = site);
});

after(() => site?.close());

let counter = 0;
const newName = () => `com${process.pid % 1000}x${(counter += 1)}`;

async function rest(path, token, body) {
  return (await requestJson(server.url, path, token, body)).json;
}

async function signUp() {
  const name = newName();
  const page = await (await browser.newContext()).newPage();
  await signInPage(page, server.url, name, PASSWORD, { register: true });
  const { token, user } = await rest('/api/auth/login', null, { username: name, password: PASSWORD });
  return { name, page, token, id: user?.id ?? (await rest('/api/bootstrap', token)).user.id };
}

async function befriend(a, b) {
  await rest('/api/contacts/request', a.token, { userId: b.id });
  await rest('/api/contacts/accept', b.token, { userId: a.id });
}

const dialog = (page) => page.locator('.workspace-modal');
const settings = (page) => page.getByRole('dialog', { name: /^Настройки сервера / });

async function serverMenu(page, community) {
  await page.getByRole('button', { name: `Меню сервера ${community}` }).click();
  return page.getByRole('menu');
}

async function openSettings(page, community, entry) {
  await (await serverMenu(page, community)).getByRole('menuitem', { name: entry }).click();
  await settings(page).waitFor();
}

const closeSettings = (page) => page.getByRole('button', { name: 'Закрыть настройки сервера' }).click();
const channel = (page, name) => page.locator('.sidebar .channel', { hasText: name });

async function peersAre(page, names) {
  await page.waitForFunction(
    (expected) => JSON.stringify(Array.from(document.querySelectorAll('.sidebar button.participant > span:not(.avatar):not(.device-badge)'))
      .map((span) => span.textContent).sort()) === JSON.stringify(expected),
    [...names].sort(),
  );
}

describe('communities in the browser', () => {
  test('three members: join, rights, voice rooms, a deleted channel, a group call and notifications', async () => {
    const [ann, bob, cat] = [await signUp(), await signUp(), await signUp()];
    await befriend(ann, bob);
    await befriend(ann, cat);
    const club = `Клуб ${counter}`;

    // Ann makes the server and an invitation.
    await ann.page.getByRole('button', { name: 'Создать сервер', exact: true }).click();
    await dialog(ann.page).getByLabel('Название сервера').fill(club);
    await dialog(ann.page).getByRole('button', { name: 'Создать' }).click();
    await dialog(ann.page).waitFor({ state: 'detached' });
    await openSettings(ann.page, club, 'Пригласить друзей');
    await settings(ann.page).getByRole('button', { name: 'Создать приглашение' }).click();
    const code = await settings(ann.page).getByLabel('Код приглашения').inputValue();
    assert.match(code, /^\S+$/);
    await closeSettings(ann.page);

    // Bob and Cat join with the code padded by blanks.
    for (const who of [bob, cat]) {
      await who.page.getByRole('button', { name: 'Присоединиться', exact: true }).click();
      await dialog(who.page).getByLabel('Код приглашения').fill(`  ${code}  `);
      await dialog(who.page).getByRole('button', { name: 'Присоединиться' }).click();
      await dialog(who.page).waitFor({ state: 'detached' });
      await who.page.getByRole('button', { name: `Меню сервера ${club}` }).waitFor();
    }
    let menu = await serverMenu(bob.page, club);
    assert.equal(await menu.getByRole('menuitem', { name: 'Управление каналами' }).isDisabled(), true);
    assert.equal(await menu.getByRole('menuitem', { name: 'Покинуть сервер' }).count(), 1);
    await bob.page.keyboard.press('Escape');

    // Ann makes Bob an administrator and gives Cat a role that may kick.
    await openSettings(ann.page, club, 'Участники');
    await settings(ann.page).getByLabel(`Базовая роль ${bob.name}`).selectOption('admin');
    await settings(ann.page).getByRole('status').waitFor();
    await settings(ann.page).getByRole('button', { name: 'Роли' }).click();
    await settings(ann.page).getByRole('button', { name: 'Создать роль' }).click();
    await settings(ann.page).getByLabel('Название роли').fill('Вышибала');
    await settings(ann.page).locator('.permission-row', { hasText: 'Исключать участников' }).getByRole('checkbox').check();
    await settings(ann.page).getByRole('button', { name: 'Сохранить роль' }).click();
    await settings(ann.page).locator('.role-list button', { hasText: 'Вышибала' }).waitFor();
    await settings(ann.page).getByRole('button', { name: 'Участники' }).click();
    await settings(ann.page).getByLabel(`Дополнительная роль ${cat.name}`).selectOption({ label: 'Вышибала' });
    await settings(ann.page).locator('.server-member', { hasText: cat.name }).locator('small', { hasText: 'Вышибала' }).waitFor();
    await closeSettings(ann.page);

    // Their menus and settings follow without a reload.
    await until(async () => {
      menu = await serverMenu(bob.page, club);
      const enabled = !(await menu.getByRole('menuitem', { name: 'Управление каналами' }).isDisabled());
      await bob.page.keyboard.press('Escape');
      return enabled;
    }, 'the new role in Bob\'s server menu');
    await openSettings(cat.page, club, 'Настройки сервера');
    await settings(cat.page).locator('.settings-info b', { hasText: 'Вышибала' }).waitFor();
    await settings(cat.page).getByRole('button', { name: 'Участники' }).click();
    await settings(cat.page).locator('.server-member', { hasText: ann.name }).waitFor();
    assert.equal(await settings(cat.page).getByRole('button', { name: 'Исключить' }).count(), 0, 'no plain member to kick');
    await closeSettings(cat.page);

    // Bob and Cat meet in the voice channel.
    await channel(bob.page, 'Голосовой').click();
    await channel(cat.page, 'Голосовой').click();
    await peersAre(bob.page, [cat.name]);
    await peersAre(cat.page, [bob.name]);

    // Ann adds a second voice channel; Cat switches to it through the dialog and leaves by the bar.
    await openSettings(ann.page, club, 'Управление каналами');
    await settings(ann.page).getByLabel('Название канала').fill('Второй');
    await settings(ann.page).getByLabel('Тип канала').selectOption('voice');
    await settings(ann.page).getByRole('button', { name: 'Добавить канал' }).click();
    await settings(ann.page).locator('.settings-channel', { hasText: 'Второй' }).waitFor();
    await closeSettings(ann.page);
    await channel(cat.page, 'Второй').click();
    await cat.page.getByText('Текущий звонок завершится. Подключиться к «Второй»?').waitFor();
    await cat.page.getByRole('button', { name: 'Перейти в канал' }).click();
    await cat.page.locator('.sidebar .channel.selected', { hasText: 'Второй' }).waitFor();
    await peersAre(bob.page, []);
    await cat.page.getByTitle('Отключиться от канала').click();
    await cat.page.locator('.active-connection').waitFor({ state: 'detached' });

    // Ann deletes the channel Bob is in: his voice state clears.
    await openSettings(ann.page, club, 'Управление каналами');
    await settings(ann.page).locator('.settings-channel', { hasText: 'Голосовой' }).getByRole('button', { name: 'Удалить' }).click();
    await ann.page.getByRole('alertdialog').getByRole('button', { name: 'Подтвердить' }).click();
    await settings(ann.page).locator('.settings-channel', { hasText: 'Голосовой' }).waitFor({ state: 'detached' });
    await closeSettings(ann.page);
    await bob.page.locator('.active-connection').waitFor({ state: 'detached' });
    await bob.page.getByText('УЧАСТНИКИ · 0').waitFor();

    // A group call of the three: all in its room; Bob leaves, Ann deletes it.
    await ann.page.getByRole('button', { name: 'Групповой звонок', exact: true }).click();
    await dialog(ann.page).getByLabel('Название на этом устройстве').fill('Вечер');
    await dialog(ann.page).getByLabel(bob.name).check();
    await dialog(ann.page).getByLabel(cat.name).check();
    await dialog(ann.page).getByRole('button', { name: 'Создать звонок' }).click();
    await dialog(ann.page).waitFor({ state: 'detached' });
    assert.equal(await ann.page.getByLabel('Выбрать сервер или звонок').locator('option:checked').textContent(), 'Вечер');
    await channel(ann.page, 'Голосовой').click();
    for (const who of [bob, cat]) {
      // The call list shows in the home view; a label is only the creator's.
      await who.page.getByTitle('Друзья и звонки').click();
      const others = [ann.name, who === bob ? cat.name : bob.name].join(', ');
      await who.page.locator('.workspace-call-list button', { hasText: others }).click();
      await channel(who.page, 'Голосовой').click();
    }
    await peersAre(ann.page, [bob.name, cat.name]);
    await peersAre(cat.page, [ann.name, bob.name]);
    await bob.page.getByRole('button', { name: 'Покинуть / удалить звонок' }).click();
    await dialog(bob.page).getByText('Покинуть групповой звонок?').waitFor();
    await dialog(bob.page).getByRole('button', { name: 'Подтвердить' }).click();
    await dialog(bob.page).waitFor({ state: 'detached' });
    await bob.page.locator('.active-connection').waitFor({ state: 'detached' });
    await peersAre(cat.page, [ann.name]);
    await ann.page.getByRole('button', { name: 'Покинуть / удалить звонок' }).click();
    await dialog(ann.page).getByText('Удалить групповой звонок для всех участников?').waitFor();
    await dialog(ann.page).getByRole('button', { name: 'Подтвердить' }).click();
    await cat.page.locator('.active-connection').waitFor({ state: 'detached' });

    // Bob's notification settings decide what reaches him from the text channel.
    const text = (await rest('/api/bootstrap', ann.token)).rooms.find((room) => room.kind === 'text');
    const socket = await chatClient(ann.token, text.id);
    await bob.page.getByRole('button', { name: `Сервер ${club}` }).click();
    await openSettings(bob.page, club, 'Уведомления');
    await settings(bob.page).getByLabel('Все сообщения').check();
    await settings(bob.page).getByRole('button', { name: 'Сохранить уведомления' }).click();
    await settings(bob.page).getByRole('status').waitFor();
    await closeSettings(bob.page);
    socket.say('всем привет');
    await bob.page.locator('.toast', { hasText: `${ann.name} в #общий: всем привет` }).waitFor();
    await openSettings(bob.page, club, 'Уведомления');
    await settings(bob.page).getByLabel('Ничего').check();
    await settings(bob.page).getByRole('button', { name: 'Сохранить уведомления' }).click();
    await settings(bob.page).getByRole('status').waitFor();
    await closeSettings(bob.page);
    socket.say(`@${bob.name} тихо`);
    socket.say('проверка');
    await socket.echoed('проверка');
    const activity = await bob.page.locator('.activity-button').textContent();
    assert.equal(activity, 'События · 1');
    socket.close();
  });

  test('a server accepted while the reload fails once is selected, its dialog closed, and made once', async () => {
    const ann = await signUp();
    let failures = 0;
    await ann.page.route('**/api/bootstrap', (route) => {
      if (failures > 0) return route.continue();
      failures += 1;
      return route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ error: 'Сбой' }) });
    });
    await ann.page.getByRole('button', { name: 'Создать сервер', exact: true }).click();
    await dialog(ann.page).getByLabel('Название сервера').fill('Один');
    await dialog(ann.page).getByRole('button', { name: 'Создать' }).click();
    await dialog(ann.page).waitFor({ state: 'detached' });
    await ann.page.locator('.toast', { hasText: /^Сбой$/ }).waitFor();
    const record = await rest('/api/bootstrap', ann.token);
    assert.deepEqual(record.communities.map((community) => community.name), ['Один']);
    await ann.page.getByRole('button', { name: 'Сервер Один' }).click();
    await ann.page.getByRole('button', { name: 'Меню сервера Один' }).waitFor();
  });
});

/** Ann's realtime client subscribed to the text channel, to write into it. */
async function chatClient(token, roomId) {
  const ws = new WebSocket(`${server.url.replace('http', 'ws')}/ws`, { origin: server.url });
  const frames = [];
  ws.on('message', (data) => frames.push(JSON.parse(data.toString())));
  await new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); });
  ws.send(JSON.stringify({ type: 'auth', token, device: 'web' }));
  ws.send(JSON.stringify({ type: 'text.subscribe', roomId }));
  return {
    say: (body) => ws.send(JSON.stringify({ type: 'chat.send', roomId, body })),
    echoed: (body) => until(() => frames.some((frame) => frame.type === 'chat.message' && frame.message.body === body),
      `the echo of ${body}`),
    close: () => ws.close(),
  };
}

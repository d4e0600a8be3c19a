// @ts-check
// The real client's panels in real Chromium against the development server: work in the
// community settings across section changes, the marked notification option, and a cached
// message whose date does not parse.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { requestOk, signInPage, startClientSite } from './harness.mjs';

const PASSWORD = 'correct-horse-1';
let site;

before(async () => {
  site = await startClientSite();
});
after(() => site?.close());

let counter = 0;

/** A new account with one community, signed in on a page of its own (the home view is shown). */
async function member() {
  const name = `pan${process.pid % 1000}x${(counter += 1)}`;
  const { token } = await requestOk(site.server.url, '/api/auth/register', '', { username: name, password: PASSWORD });
  const club = `Клуб ${counter}`;
  await requestOk(site.server.url, '/api/communities', token, { name: club });
  const record = await requestOk(site.server.url, '/api/bootstrap', token);
  const context = await site.browser.newContext({ viewport: { width: 1150, height: 760 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await signInPage(page, site.server.url, name, PASSWORD);
  return { page, errors, club, record, close: () => context.close() };
}

const settings = (page) => page.getByRole('dialog', { name: /^Настройки сервера / });
const section = (page, label) => settings(page).getByRole('navigation').getByRole('button', { name: label }).click();

async function openSettings(page, club, entry) {
  await page.getByRole('button', { name: `Меню сервера ${club}` }).click();
  await page.getByRole('menu').getByRole('menuitem', { name: entry }).click();
  await settings(page).waitFor();
}

describe('the real panels', () => {
  test('the settings keep an invitation code and an open role editor across two section changes', async () => {
    const { page, errors, club, close } = await member();
    await page.getByLabel(`Сервер ${club}`).click();
    await openSettings(page, club, 'Настройки сервера');
    await settings(page).getByRole('button', { name: 'Создать приглашение' }).click();
    const code = await settings(page).getByLabel('Код приглашения').inputValue();
    assert.match(code, /^\S+$/);
    await section(page, 'Роли');
    await settings(page).getByRole('button', { name: 'Создать роль' }).click();
    await settings(page).getByLabel('Название роли').fill('Страж');
    for (const label of ['Участники', 'Каналы']) await section(page, label);
    await section(page, 'Роли');
    assert.equal(await settings(page).getByLabel('Название роли').inputValue(), 'Страж');
    await section(page, 'Обзор');
    assert.equal(await settings(page).getByLabel('Код приглашения').inputValue(), code);
    assert.deepEqual(errors, []);
    await close();
  });

  test('the checked notification option has the teal border, and it follows the choice', async () => {
    const { page, errors, club, close } = await member();
    await page.getByLabel(`Сервер ${club}`).click();
    await openSettings(page, club, 'Уведомления');
    const borders = () => page.evaluate(() => [...document.querySelectorAll('.notification-options label')]
      .map((label) => getComputedStyle(label).borderTopColor));
    const teal = 'rgb(85, 216, 191)';
    const plain = 'rgb(59, 64, 80)';
    assert.deepEqual(await borders(), [plain, teal, plain]);
    await settings(page).getByRole('radio', { name: /Ничего/ }).check();
    assert.deepEqual(await borders(), [plain, plain, teal]);
    assert.deepEqual(errors, []);
    await close();
  });

  test('a cached message whose date is "garbage" leaves the chat and the frame working', async () => {
    const { page, errors, club, record, close } = await member();
    const room = record.rooms.find((entry) => entry.kind === 'text');
    const broken = {
      id: 'broken-date', room_id: room.id, user_id: record.user.id, username: record.user.username,
      body: 'сообщение с битой датой', created_at: 'garbage',
    };
    // Straight into the client's own cache, as a record from an older server could have left it.
    await page.evaluate(({ key, messages }) => /** @type {Promise<void>} */ (new Promise((resolve, reject) => {
      const opening = indexedDB.open('quorvane-local', 1);
      opening.onerror = () => reject(opening.error);
      opening.onsuccess = () => {
        const transaction = opening.result.transaction('state', 'readwrite');
        transaction.objectStore('state').put(messages, key);
        transaction.oncomplete = () => { opening.result.close(); resolve(); };
        transaction.onerror = () => reject(transaction.error);
      };
    })), { key: `history:${record.user.id}:${room.id}`, messages: [broken] });
    await page.getByLabel(`Сервер ${club}`).click();
    await page.locator('.sidebar .channel', { hasText: room.name }).click();
    const row = page.locator('.chat-message', { hasText: 'сообщение с битой датой' });
    await row.waitFor();
    assert.equal(await row.locator('time').textContent(), '');
    await page.getByPlaceholder(`Сообщение в #${room.name}`).fill('после битой даты');
    await page.getByTitle('Отправить', { exact: true }).click();
    await page.locator('.chat-message', { hasText: 'после битой даты' }).waitFor();
    assert.equal(await page.locator('.region-error').count(), 0);
    assert.equal(await page.locator('.topbar').count(), 1);
    assert.deepEqual(errors, []);
    await close();
  });
});

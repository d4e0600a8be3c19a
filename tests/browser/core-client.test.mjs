// @ts-check
// The client core against the development server in Debian's Chromium: sign-in, the
// realtime session's recovery, the duplicate-session close, the offline fallback and
// do-not-disturb.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { requestOk, signInPage, startClientSite, startDevServer } from './harness.mjs';

const PASSWORD = 'correct-horse-1';
const DUPLICATE = 'Аккаунт открыт на другом устройстве. Войдите снова.';
const UNREACHABLE = 'Сервер недоступен. Проверьте подключение и попробуйте снова.';
const REPLACED = 'На другом устройстве';
const OFFLINE_NOTICE = 'Нет соединения. Показаны локальные данные; подключение будет восстановлено автоматически.';

let site;
let server;
let dist;
let browser;

before(async () => {
  site = await startClientSite();
  ({ server, browser, dist } = site);
});

after(() => site?.close());

async function api(path, token, body) {
  return requestOk(server.url, path, token, body);
}

let nameCounter = 0;
function newName() {
  nameCounter += 1;
  return `user${process.pid % 1000}x${nameCounter}`;
}

function signIn(page, username, options) {
  return signInPage(page, server.url, username, PASSWORD, options);
}

function status(page) {
  return page.locator('.sidebar .connection');
}

async function waitStatus(page, text) {
  await page.waitForFunction(
    (expected) => document.querySelector('.sidebar .connection')?.textContent?.trim() === expected,
    text,
  );
}

describe('client core', () => {
  test('registers, reaches the main page and signs in again after a reload', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const name = newName();
    await signIn(page, name, { register: true });
    await waitStatus(page, 'В сети');
    assert.equal(await page.locator('.login-card').count(), 0);

    // Outside the host the token lives in memory only: a reload shows the sign-in screen.
    await page.reload();
    await page.locator('.login-card').waitFor();
    await signIn(page, name);
    await waitStatus(page, 'В сети');

    await page.getByRole('button', { name: 'Выйти' }).click();
    await page.locator('.login-card').waitFor();
    assert.equal(await page.getByLabel('Имя пользователя').inputValue(), name);
    await context.close();
  });

  test('a short password keeps the form from submitting', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    let requests = 0;
    page.on('request', (request) => { if (request.url().includes('/api/auth/')) requests += 1; });
    await page.goto(server.url);
    await page.getByLabel('Имя пользователя').fill('ab');
    await page.getByLabel('Пароль').fill('123456789');
    await page.getByRole('button', { name: 'Войти' }).click();
    assert.equal(await page.locator('.login-card input:invalid').count(), 2);
    assert.equal(requests, 0);
    await context.close();
  });

  test('a wrong password shows the server text', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const name = newName();
    await api('/api/auth/register', null, { username: name, password: PASSWORD });
    await page.goto(server.url);
    await page.getByLabel('Имя пользователя').fill(name);
    await page.getByLabel('Пароль').fill('wrong-password');
    await page.getByRole('button', { name: 'Войти' }).click();
    await page.locator('.toast', { hasText: /^Неверное имя пользователя или пароль$/ }).waitFor();
    assert.equal(await page.getByLabel('Пароль').inputValue(), 'wrong-password');
    await context.close();
  });

  test('the server restarted: "Нет связи", then "В сети" by itself', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await signIn(page, newName(), { register: true });
    await waitStatus(page, 'В сети');
    await server.close();
    await waitStatus(page, 'Нет связи');
    await server.listen();
    await waitStatus(page, 'В сети');
    await context.close();
  });

  test('the server restarted empty: the sign-in screen with the server text, without a reload', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await signIn(page, newName(), { register: true });
    await waitStatus(page, 'В сети');
    let loads = 0;
    page.on('load', () => { loads += 1; });
    await server.close();
    const empty = await startDevServer({ port: server.port, dist });
    try {
      await page.locator('.login-card').waitFor();
      await page.locator('.toast', { hasText: /^Не удалось подключиться: Требуется вход$/ }).waitFor();
      assert.equal(loads, 0);
      assert.equal(await page.locator('.app').count(), 0);
    } finally {
      await empty.close();
      await server.listen();
    }
    await context.close();
  });

  test('the server out of reach at sign-in and at registration: the Russian text, the form kept', async () => {
    const context = await browser.newContext();
    const name = newName();
    await api('/api/auth/register', null, { username: name, password: PASSWORD });
    const roads = [
      { road: 'sign-in', register: false, button: 'Войти' },
      { road: 'registration', register: true, button: 'Создать аккаунт' },
    ];
    const pages = [];
    for (const { register } of roads) {
      const page = await context.newPage();
      await page.goto(server.url);
      if (register) await page.getByRole('button', { name: 'Нет аккаунта? Зарегистрироваться' }).click();
      await page.getByLabel('Имя пользователя').fill(register ? newName() : name);
      await page.getByLabel('Пароль').fill(PASSWORD);
      pages.push(page);
    }
    await server.close();
    try {
      for (const [index, { road, button }] of roads.entries()) {
        const page = pages[index];
        await page.getByRole('button', { name: button }).click();
        const toast = page.locator('.toast');
        await toast.waitFor();
        assert.equal((await toast.textContent())?.trim(), UNREACHABLE, road);
        assert.equal(await page.getByLabel('Пароль').inputValue(), PASSWORD, road);
        assert.equal(await page.locator('.app').count(), 0, road);
      }
    } finally {
      await server.listen();
    }
    // The same form, once the server is back.
    await pages[0].getByRole('button', { name: 'Войти' }).click();
    await waitStatus(pages[0], 'В сети');
    await context.close();
  });

  test('the same account signed in elsewhere: the duplicate text, a state of its own and no reconnection', async () => {
    const first = await browser.newContext();
    const second = await browser.newContext();
    const firstPage = await first.newPage();
    const secondPage = await second.newPage();
    const name = newName();
    await signIn(firstPage, name, { register: true });
    await waitStatus(firstPage, 'В сети');
    await signIn(secondPage, name);
    await waitStatus(secondPage, 'В сети');
    await firstPage.locator('.toast', { hasText: DUPLICATE }).waitFor();
    await waitStatus(firstPage, REPLACED);
    // A reconnection would come after 1 s and push the second page out in turn.
    await new Promise((resolve) => setTimeout(resolve, 3_000));
    assert.equal((await status(firstPage).textContent()).trim(), REPLACED);
    assert.equal((await status(secondPage).textContent()).trim(), 'В сети');
    await first.close();
    await second.close();
  });

  test('bootstrap answering 500 with a cached record: the offline notice, then recovery', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const name = newName();
    await signIn(page, name, { register: true });
    await waitStatus(page, 'В сети');
    assert.equal(await page.locator('.rail .server-icon[title="Офлайн-проверка"]').count(), 0);

    // A change the cached record does not know yet: it shows only once a fresh record is loaded.
    const { token } = await api('/api/auth/login', null, { username: name, password: PASSWORD });
    await page.reload();
    await api('/api/communities', token, { name: 'Офлайн-проверка' });
    let refused = 0;
    await page.route('**/api/bootstrap', async (route) => {
      if (refused === 0) {
        refused += 1;
        await route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":""}' });
      } else {
        await route.fallback();
      }
    });
    await signIn(page, name);
    await page.locator('.toast', { hasText: OFFLINE_NOTICE }).waitFor();
    await waitStatus(page, 'В сети');
    await page.locator('.rail .server-icon[title="Офлайн-проверка"]').waitFor();
    assert.equal(refused, 1);
    await context.close();
  });

  test('bootstrap answering 500 for another account does not offer the cached record', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await signIn(page, newName(), { register: true });
    const other = newName();
    await api('/api/auth/register', null, { username: other, password: PASSWORD });
    await page.reload();
    await page.route('**/api/bootstrap', (route) => route.fulfill({ status: 500, body: 'down' }));
    await page.goto(server.url);
    await page.getByLabel('Имя пользователя').fill(other);
    await page.getByLabel('Пароль').fill(PASSWORD);
    await page.getByRole('button', { name: 'Войти' }).click();
    await page.locator('.toast', { hasText: /^Не удалось подключиться: HTTP 500$/ }).waitFor();
    assert.equal(await page.locator('.app').count(), 0);
    await context.close();
  });

  test('in do-not-disturb a message goes to the activity list instead of a toast', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const name = newName();
    const { token } = await api('/api/auth/register', null, { username: name, password: PASSWORD });
    await api('/api/presence', token, { mode: 'dnd' });
    await signIn(page, name);
    await waitStatus(page, 'В сети');
    await page.locator('.activity-button', { hasText: 'События · 0' }).waitFor();

    // Another client of the same account pushes this page out: its notice is the message.
    const socket = new WebSocket(`${server.url.replace('http', 'ws')}/ws`);
    await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
    socket.send(JSON.stringify({ type: 'auth', token, device: 'web' }));
    await page.locator('.activity-button', { hasText: 'События · 1' }).waitFor();
    assert.equal(await page.locator('.toast').count(), 0);
    await page.locator('.activity-button').click();
    await page.locator('.modal .activity-item', { hasText: DUPLICATE }).waitFor();
    socket.close();
    await context.close();
  });
});

// @ts-check
// The web client inside the real host (its Chromium 102 engine) against the development
// server: registration reaches the main page, and the session token kept through the host's
// token commands signs the page in again after a reload, until logout clears it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';


let started;
let server;
let page;

before(async () => {
  // A bus of this test's own with an unlocked keyring, which no other test's daemon answers for.
  started = await h.hostWithServer();
  ({ server, page } = started);
});

after(async () => {
  await started?.stop();
});

const shows = (selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)}) !== null`);
const status = () => page.evaluate(`document.querySelector('.sidebar .connection')?.textContent.trim() ?? ''`);

const fill = (label, value) => h.fillLabelled(page, label, value);

function clickButton(text) {
  return page.evaluate(`(() => {
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)}
      || b.title === ${JSON.stringify(text)});
    button.click();
    return true;
  })()`);
}

const readToken = () => page.evaluate(`window.quorvaneHost.invoke('session_token_read')`);

test('inside the host: register, reach the main page, and stay signed in through a reload', async () => {
  assert.match(await page.evaluate('navigator.userAgent'), /Chrome\/102\./);
  await h.waitFor(() => shows('.login-card'), 'the sign-in screen');
  await clickButton('Нет аккаунта? Зарегистрироваться');
  await fill('Имя пользователя', 'hostuser');
  await fill('Пароль', 'host-password-1');
  await clickButton('Создать аккаунт');
  await h.waitFor(() => shows('.app'), 'the main page');
  await h.waitFor(async () => (await status()) === 'В сети', 'the session online');

  const token = await readToken();
  assert.equal(typeof token, 'string');
  assert.equal(server.store.tokens.get(token), [...server.store.users.values()][0].id);

  await page.evaluate('location.reload(), true');
  await h.waitFor(() => shows('.app'), 'the main page after the reload, without signing in');
  await h.waitFor(async () => (await status()) === 'В сети', 'the session online again');

  await clickButton('Выйти');
  await h.waitFor(() => shows('.login-card'), 'the sign-in screen after logout');
  await h.waitFor(async () => (await readToken()) === null, 'the token cleared');
});

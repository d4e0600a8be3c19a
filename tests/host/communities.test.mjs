// @ts-check
// Communities inside the real host (Chromium 102) against the development server: the host
// page and a browser page list each other in one voice room, and the settings' confirmation
// keeps Tab inside while the rest of the dialog is inert.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';
import { launchBrowser, signInPage } from '../browser/harness.mjs';

const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
const PASSWORD = 'host-password-1';

let started;
let page;
let browser;

before(async () => {
  started = await h.hostWithServer();
  ({ page } = started);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await started?.stop();
});

const api = h.serverApi;

const js = (value) => JSON.stringify(value);
const shows = (selector) => page.evaluate(`document.querySelector(${js(selector)}) !== null`);
const clickText = (selector, text) => page.evaluate(
  `([...document.querySelectorAll(${js(selector)})].find((b) => b.textContent.trim() === ${js(text)}).click(), true)`,
);

const peerNames = (selector) => `[...document.querySelectorAll(${js(`${selector} .sidebar button.participant > span:not(.avatar):not(.device-badge)`)})].map((s) => s.textContent)`;

test('inside the host: a voice room shared with a browser page, and a confirmation that keeps Tab inside', async () => {
  await h.register(page, 'hostcomm');
  const mine = (await api('/api/auth/login', null, { username: 'hostcomm', password: PASSWORD })).token;
  const { id } = await api('/api/communities', mine, { name: 'Хост' });
  const { code } = await api(`/api/communities/${id}/invite`, mine, {});
  const guest = await api('/api/auth/register', null, { username: 'webcomm', password: PASSWORD });
  await api('/api/communities/join', guest.token, { code });

  await h.waitFor(() => shows('.rail button[aria-label="Сервер Хост"]'), 'the community on the rail');
  await page.evaluate(`(document.querySelector('.rail button[aria-label="Сервер Хост"]').click(), true)`);
  await h.waitFor(() => shows('.sidebar .channel'), 'the channels');
  await clickText('.sidebar .channel', 'Голосовой');

  const web = await (await browser.newContext()).newPage();
  await signInPage(web, origin.origin, 'webcomm', PASSWORD);
  await web.getByRole('button', { name: 'Сервер Хост' }).click();
  await web.locator('.sidebar .channel', { hasText: 'Голосовой' }).click();

  await h.waitFor(async () => js(await page.evaluate(peerNames(''))) === js(['webcomm']), 'the browser user in the host\'s list');
  await web.waitForFunction((expected) => JSON.stringify([...document.querySelectorAll('.sidebar button.participant > span:not(.avatar):not(.device-badge)')]
    .map((s) => s.textContent)) === expected, js(['hostcomm']));

  // The owner's delete step: only the confirmation takes the focus.
  await page.evaluate(`(document.querySelector('.server-menu-trigger').click(), true)`);
  await h.waitFor(() => shows('[role="menuitem"]'), 'the server menu');
  await page.evaluate(`([...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.includes('Удалить сервер')).click(), true)`);
  await h.waitFor(() => shows('.server-confirm'), 'the confirmation');
  assert.equal(await page.evaluate(`document.querySelector('.server-settings-nav').inert && document.querySelector('.server-settings-content').inert`), true);
  const focusInside = `document.querySelector('.server-confirm').contains(document.activeElement)`;
  await h.waitFor(() => page.evaluate(focusInside), 'the focus in the confirmation');
  const seen = new Set();
  // The name field and "Отмена" ("Подтвердить" waits for the name): Tab and Shift+Tab cycle them.
  for (const shift of [false, false, false, true, true, true]) {
    await h.pressKey(page, 'Tab', { shift });
    assert.equal(await page.evaluate(focusInside), true, `after ${shift ? 'Shift+Tab' : 'Tab'}`);
    seen.add(await page.evaluate(`document.activeElement.outerHTML`));
  }
  assert.equal(seen.size, 2, 'Tab moves between the confirmation\'s two enabled controls');
  await page.evaluate(`(document.querySelector('.server-settings-nav button').focus(), true)`);
  assert.equal(await page.evaluate(focusInside), true, 'an inert section takes no focus');
});

// @ts-check
// Dialogs in the host's own engine (Chromium 102) on the development server: the page behind a
// dialog is inert there (no focus by Tab or by script, no pointer), Tab and Shift+Tab go round
// inside the dialog, Escape is its cancel or nothing, and the focus comes back; an incoming call
// from a browser is answered with one Enter.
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
  started = await h.hostWithServer({ keyring: false, flags: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'] });
  ({ page } = started);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await started?.stop();
});

const js = (value) => JSON.stringify(value);

const press = (key, options) => h.pressKey(page, key, options);

/**
 * Where the focus is and what the page behind allows while the dialog `box` is open: the
 * focused control's name, whether the rail is inert, whether a rail button takes the focus from
 * a script, and whether the pointer reaches that button.
 */
const facts = (box) => page.evaluate(`(() => {
  const dialog = document.querySelector(${js(box)});
  const active = document.activeElement;
  const name = (element) => element.getAttribute('aria-label') ?? element.closest('label')?.textContent.trim() ?? element.textContent.trim();
  const home = document.querySelector('.rail .home-icon');
  home.focus();
  const took = document.activeElement === home;
  active.focus();
  const { left, top, width, height } = home.getBoundingClientRect();
  return {
    role: dialog.getAttribute('role'),
    focused: dialog.contains(active) ? name(active) : 'outside',
    railInert: document.querySelector('.rail').closest('[inert]') !== null,
    railTakesFocus: took,
    pointerReachesRail: home.contains(document.elementFromPoint(left + width / 2, top + height / 2)),
  };
})()`);

/** Whether the focus stays in `box` over as many presses of Tab (or Shift+Tab) as it has controls, and one more. */
async function tabStaysInside(box, shift) {
  const count = await page.evaluate(`[...document.querySelector(${js(box)}).querySelectorAll('button:not(:disabled), input:not(:disabled), select:not(:disabled)')]
    .filter((element) => element.getClientRects().length > 0).length`);
  for (let at = 0; at <= count; at += 1) {
    await press('Tab', { shift });
    if (!(await page.evaluate(`document.querySelector(${js(box)}).contains(document.activeElement)`))) return false;
  }
  return true;
}

const shows = (selector) => page.evaluate(`document.querySelector(${js(selector)}) !== null`);

const api = h.serverApi;

test('in the host a dialog holds the focus over an inert page, and an incoming call is answered with one Enter', async () => {
  assert.match(await page.evaluate('navigator.userAgent'), /Chrome\/102\./);
  const callee = await api('/api/auth/register', null, { username: 'dialoghost', password: PASSWORD });
  const caller = await api('/api/auth/register', null, { username: 'dialogcaller', password: PASSWORD });
  await h.befriend(caller, callee);
  await h.signIn(page, 'dialoghost');

  // "Создать сервер" from the rail's add button, by keyboard.
  await page.evaluate(`document.querySelector('.rail .add-server').focus()`);
  await press('Enter');
  await h.waitFor(() => shows('.workspace-modal'), 'the create-server dialog');
  assert.deepEqual(await facts('.workspace-modal'), {
    role: 'dialog', focused: 'Название сервера', railInert: true, railTakesFocus: false, pointerReachesRail: false,
  });
  assert.equal(await tabStaysInside('.workspace-modal', false), true, 'Tab');
  assert.equal(await tabStaysInside('.workspace-modal', true), true, 'Shift+Tab');
  await press('Escape');
  await h.waitFor(async () => !(await shows('.workspace-modal')), 'Escape to close the dialog');
  assert.equal(await page.evaluate(`document.activeElement === document.querySelector('.rail .add-server')`), true);
  assert.equal(await page.evaluate(`document.querySelector('.rail').closest('[inert]') === null`), true);

  // Calls from the friend in a browser, each over the focused home button of the rail.
  const context = await browser.newContext();
  const other = await context.newPage();
  await signInPage(other, origin.origin, 'dialogcaller', PASSWORD);
  await other.getByTitle('Друзья и звонки').click();
  const call = async () => {
    await page.evaluate(`document.querySelector('.rail .home-icon').focus()`);
    await other.locator('.sidebar .contact-row').getByLabel('Открыть чат с dialoghost').click({ button: 'right' });
    await other.getByRole('menuitem', { name: 'Позвонить' }).click();
    await h.waitFor(() => shows('.incoming-call'), 'the incoming call in the host');
  };
  await call();
  assert.deepEqual(await facts('.incoming-call'), {
    role: 'dialog', focused: 'Ответить', railInert: true, railTakesFocus: false, pointerReachesRail: false,
  });
  assert.equal(await tabStaysInside('.incoming-call', false), true, 'Tab');
  await press('Escape');
  assert.equal(await shows('.incoming-call'), true, 'Escape leaves the offer open');
  await page.evaluate(`[...document.querySelectorAll('.incoming-call button')].find((b) => b.textContent === 'Отклонить').click()`);
  await h.waitFor(async () => !(await shows('.incoming-call')), 'the offer declined');
  assert.equal(await page.evaluate(`document.activeElement === document.querySelector('.rail .home-icon')`), true);
  await other.locator('.toast', { hasText: 'Пользователь отклонил вызов' }).waitFor();

  await call();
  await press('Enter');
  await h.waitFor(async () => !(await shows('.incoming-call')) && (await shows('.active-connection')), 'the call answered in the host');
  await other.locator('.active-connection').getByTitle('Отключиться от канала').click();
  await h.waitFor(async () => !(await shows('.active-connection')), 'the call ended in the host');
  await context.close();
});

// @ts-check
// Remote control's request between two pages of the real client in a direct call with the
// screen watched: a sharer whose agent names no Windows denies, a Windows agent shows the
// dialog, whose "Отклонить" denies and whose grant outside the host is refused locally without
// an answer, and "Не беспокоить" denies without a dialog. A sharer in a stand-in for this host
// grants twice in quick succession, and the viewer's input reaches the host under the later grant.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { requestJson, signInPage, startClientSite } from './harness.mjs';

const PASSWORD = 'correct-horse-1';
const SENT = 'Запрос управления отправлен';
const DENIED = 'Удалённое управление отклонено или недоступно на устройстве друга';
const GRANTED = 'Друг разрешил управление (до 5 минут)';
const MONITOR_NEEDED = 'Для удалённого управления нужно запустить установленное Windows-приложение и показывать весь монитор.';
const WINDOWS_AGENT = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36';

let site;
let server;
let browser;

before(async () => {
  site = await startClientSite({ browserArgs: ['--auto-select-desktop-capture-source=Entire screen', '--disable-features=WebRtcHideLocalIpsWithMdns'] });
  ({ server, browser } = site);
});

after(() => site?.close());

async function api(person, path, body) {
  return (await requestJson(server.url, path, person?.token, body)).json;
}

async function register(letter) {
  const name = `rc${process.pid % 1000}x${Date.now() % 100_000}${letter}`;
  const { token } = await api(null, '/api/auth/register', { username: name, password: PASSWORD });
  const person = { name, token };
  person.id = (await api(person, '/api/bootstrap')).user.id;
  return person;
}

/**
 * Runs before the page's scripts: `window.agent` (when set) replaces the user agent the page
 * reads, and `window.toasts` keeps every text the toast takes, in order.
 */
function instrument() {
  const plain = /** @type {() => string} */ (/** @type {PropertyDescriptor} */ (Object.getOwnPropertyDescriptor(Navigator.prototype, 'userAgent')).get);
  Object.defineProperty(Navigator.prototype, 'userAgent', { get() { return window.agent ?? plain.call(this); } });
  window.toasts = [];
  let last = '';
  new MutationObserver(() => {
    const text = document.querySelector('.toast')?.textContent ?? '';
    if (text !== last && text !== '') window.toasts.push(text);
    last = text;
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

/**
 * Runs before the page's scripts: a stand-in for this host on Linux. It records every command
 * in `window.hostCalls` and holds each "control_grant" until `window.releaseGrant()` answers
 * the oldest one held.
 */
function standInHost() {
  window.hostCalls = [];
  const held = [];
  window.heldGrants = () => held.length;
  window.releaseGrant = () => held.shift()(null);
  window.quorvaneHost = {
    invoke: (name, args = {}) => {
      window.hostCalls.push([name, args]);
      if (name === 'control_grant') return new Promise((resolve) => held.push(resolve));
      return Promise.resolve(name === 'platform_info' ? 'linux' : null);
    },
    listen: async () => () => undefined,
  };
}

async function signIn(person, ...scripts) {
  const context = await browser.newContext();
  for (const script of scripts) await context.addInitScript(script);
  await context.addInitScript(instrument);
  const page = await context.newPage();
  person.page = page;
  await signInPage(page, server.url, person.name, PASSWORD);
  await page.getByTitle('Друзья и звонки').click();
}

const wait = (page, fn, arg) => page.waitForFunction(fn, arg);
const toasts = (person) => person.page.evaluate(() => window.toasts);
const dialog = (person) => person.page.locator('.modal', { hasText: 'Запрос удалённого управления' });

/** Ann and Bob in a direct call, Ann sharing her screen and Bob watching it. */
async function watching(ann, bob) {
  await api(ann, '/api/contacts/request', { userId: bob.id });
  await api(bob, '/api/contacts/accept', { userId: ann.id });
  // Ann calls Bob from the contact menu; Bob answers and opens the conversation.
  await ann.page.locator('.sidebar .contact-row').getByLabel(`Открыть чат с ${bob.name}`).click({ button: 'right' });
  await ann.page.getByRole('menuitem', { name: 'Позвонить' }).click();
  await bob.page.locator('.incoming-call').getByRole('button', { name: 'Ответить' }).click();
  await bob.page.locator('.sidebar .contact-row').getByLabel(`Открыть чат с ${ann.name}`).click();
  // Ann shares her screen; Bob watches it.
  await ann.page.locator('.direct-call').getByTitle('Показать экран').click();
  await ann.page.getByRole('button', { name: 'Начать трансляцию' }).click();
  await ann.page.locator('.share-banner').waitFor();
  await wait(bob.page, () => /** @type {MediaStream | null | undefined} */ (/** @type {HTMLVideoElement | null} */ (document.querySelector('.screen-panel video'))?.srcObject)?.getVideoTracks()[0]?.muted === false);
}

describe('asking a sharer for remote control in a browser', () => {
  test('a non-Windows agent denies; a Windows agent asks, "Отклонить" denies, a grant is refused; "dnd" denies', async () => {
    const [ann, bob] = [await register('a'), await register('b')];
    await signIn(ann);
    await signIn(bob);
    await watching(ann, bob);
    const help = bob.page.locator('.direct-call').getByTitle('Запросить удалённое управление');
    const bobHears = async (texts) => wait(bob.page, (count) => window.toasts.length >= count, texts.length)
      .then(async () => assert.deepEqual(await toasts(bob), texts));

    // The headless agent names Linux: denied at once, no dialog.
    await help.click();
    await bobHears([SENT, DENIED]);
    assert.equal(await dialog(ann).count(), 0);

    // A Windows agent shows the dialog with Bob's name; "Отклонить" denies.
    await ann.page.evaluate((agent) => { window.agent = agent; }, WINDOWS_AGENT);
    await help.click();
    await dialog(ann).getByText(bob.name, { exact: true }).waitFor();
    await dialog(ann).getByRole('button', { name: 'Отклонить' }).click();
    await bobHears([SENT, DENIED, SENT, DENIED]);
    await dialog(ann).waitFor({ state: 'detached' });

    // Outside the host the grant is refused on Ann's side; Bob hears nothing.
    await help.click();
    await dialog(ann).waitFor();
    await dialog(ann).getByRole('button', { name: 'Разрешить управление' }).click();
    await wait(ann.page, (text) => window.toasts.includes(text), MONITOR_NEEDED);
    await dialog(ann).waitFor({ state: 'detached' });
    assert.equal(await ann.page.locator('.control-banner').count(), 0);

    // "Не беспокоить": denied with no dialog. Bob's only answer since the grant is this one.
    await ann.page.getByLabel('Мой статус').selectOption('dnd');
    await wait(ann.page, () => document.querySelector('.toast') === null);
    await help.click();
    await wait(bob.page, (text) => window.toasts.filter((one) => one === text).length === 3, DENIED);
    const heard = await toasts(bob);
    assert.deepEqual(heard.slice(4).filter((text) => text === DENIED), [DENIED]);
    assert.equal(heard.at(-1), DENIED);
    assert.equal(await dialog(ann).count(), 0);
  });
});

describe('granting remote control from the host', () => {
  test('two quick presses of "Разрешить управление": the viewer\'s next input reaches the host under the grant in force', async () => {
    const [ann, bob] = [await register('a'), await register('b')];
    await signIn(ann, standInHost);
    await signIn(bob);
    await watching(ann, bob);

    await bob.page.locator('.direct-call').getByTitle('Запросить удалённое управление').click();
    const grant = dialog(ann).getByRole('button', { name: 'Разрешить управление' });
    await grant.click();
    await grant.click();
    await wait(ann.page, () => window.heldGrants() === 2);
    // The host answers one grant, then the other; Bob's toast tells when each has reached him.
    const bobGranted = (count) => wait(bob.page, ([text, wanted]) => window.toasts.filter((one) => one === text).length === wanted, [GRANTED, count]);
    await ann.page.evaluate(() => window.releaseGrant());
    await bobGranted(1);
    // The toast goes by itself after 5 s, which a busy machine can spend before a click lands:
    // dismissed in the page if it is still there, then waited for until gone.
    await bob.page.evaluate(() => /** @type {HTMLElement | null} */ (document.querySelector('.toast'))?.click());
    await bob.page.locator('.toast').waitFor({ state: 'detached' });
    await ann.page.evaluate(() => window.releaseGrant());
    await bobGranted(2);
    await ann.page.locator('.control-banner', { hasText: `Вашим компьютером управляет ${bob.name}` }).waitFor();
    await dialog(ann).waitFor({ state: 'detached' });

    const commands = (name) => ann.page.evaluate((wanted) => window.hostCalls.filter(([one]) => one === wanted).map(([, args]) => args), name);
    const grants = await commands('control_grant');
    assert.equal(grants.length, 2);
    assert.notEqual(grants[0].session, grants[1].session);

    await bob.page.locator('.screen-panel video.remote-video.controlling').focus();
    await bob.page.keyboard.press('q');
    await wait(ann.page, () => window.hostCalls.some(([name]) => name === 'control_input'));
    assert.deepEqual(await commands('control_input'), [{ session: grants[1].session, event: { kind: 'key', key: 'q' } }]);
  });
});

// @ts-check
// The top bar's status badge of the real client against the development server, while the own
// screen is shared: replaced by a sign-in elsewhere, or with the server gone, and then the share
// stopped, the badge tells the link's state and never reads «В сети».
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { requestOk, signInPage, startClientSite } from './harness.mjs';

const PASSWORD = 'correct-horse-1';
const AUTO_SCREEN = '--auto-select-desktop-capture-source=Entire screen';
let site;
let server;
let browser;

before(async () => {
  site = await startClientSite({ browserArgs: [AUTO_SCREEN] });
  ({ server, browser } = site);
});

after(() => site?.close());

// Every text the badge shows, in order, from the page's start.
function recordBadge() {
  window.badgeTexts = [];
  new MutationObserver(() => {
    const text = document.querySelector('.statusbadge')?.textContent?.trim();
    if (text !== undefined && text !== window.badgeTexts.at(-1)) window.badgeTexts.push(text);
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

let counter = 0;

/** A fresh account alone in a new server's voice room, its page sharing its screen. */
async function sharing() {
  counter += 1;
  const name = `badge${process.pid % 1000}x${counter}`;
  const { token } = await requestOk(server.url, '/api/auth/register', null, { username: name, password: PASSWORD });
  const club = `Значок ${counter}`;
  await requestOk(server.url, '/api/communities', token, { name: club });
  const context = await browser.newContext();
  await context.addInitScript(recordBadge);
  const page = await context.newPage();
  await signInPage(page, server.url, name, PASSWORD);
  await page.getByRole('button', { name: `Сервер ${club}` }).click();
  await page.locator('.sidebar .channel', { hasText: 'Голосовой' }).click();
  await page.locator('.active-connection').waitFor();
  await page.locator('button.control-button[title="Показать экран"]').click();
  await page.getByRole('button', { name: 'Начать трансляцию' }).click();
  await badgeReads(page, 'Экран транслируется');
  return { name, page, context };
}

const badgeReads = (page, text) => page.waitForFunction(
  (expected) => document.querySelector('.statusbadge')?.textContent?.trim() === expected, text,
);

/** The texts the badge showed from the `from`th one on. */
const badgeSince = (page, from) => page.evaluate((start) => window.badgeTexts.slice(start), from);

async function stopSharing(page) {
  await page.locator('button.control-button[title="Остановить показ"]').click();
  await page.locator('.share-banner').waitFor({ state: 'detached' });
}

describe('the status badge while the own screen is shared', () => {
  test('replaced by a sign-in elsewhere, then the share stopped: «На другом устройстве», never «В сети»', async () => {
    const { name, page, context } = await sharing();
    const from = (await badgeSince(page, 0)).length - 1;
    const other = await browser.newContext();
    await signInPage(await other.newPage(), server.url, name, PASSWORD);
    await badgeReads(page, 'На другом устройстве');
    await page.locator('.toast', { hasText: 'Аккаунт открыт на другом устройстве. Войдите снова.' }).waitFor();
    await stopSharing(page);
    await page.locator('button.control-button[title="Показать экран"]').waitFor();
    assert.deepEqual(await badgeSince(page, from), ['Экран транслируется', 'На другом устройстве']);
    assert.equal((await page.locator('.sidebar .connection').textContent())?.trim(), 'На другом устройстве');
    await other.close();
    await context.close();
  });

  test('the server gone, then the share stopped: no «В сети» until the server is back', async () => {
    const { page, context } = await sharing();
    const from = (await badgeSince(page, 0)).length - 1;
    await server.close();
    try {
      await badgeReads(page, 'Нет связи');
      await stopSharing(page);
      await page.locator('button.control-button[title="Показать экран"]').waitFor();
      // The reconnection's attempts come and go; the share's end says nothing of the link.
      const texts = await badgeSince(page, from);
      assert.equal(texts[0], 'Экран транслируется');
      assert.deepEqual(texts.slice(1).filter((text) => text !== 'Нет связи' && text !== 'Подключение…'), []);
    } finally {
      await server.listen();
    }
    await badgeReads(page, 'В сети');
    await context.close();
  });
});

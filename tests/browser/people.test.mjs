// @ts-check
// People between two browser contexts on the development server: search and request, live
// acceptance, presence, reconnecting and last seen, the contact menu's copy and removal, and
// the avatar upload with its refusals.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { requestJson, signInPage, startClientSite } from './harness.mjs';
import { rgbPng } from './rgb-png.mjs';

const PASSWORD = 'correct-horse-1';
const REFUSAL = 'Выберите PNG, JPEG или WebP до 10 МиБ';

let site;
let server;
let browser;

before(async () => {
  site = await startClientSite({ server: { reconnectGraceMs: 1_500 } });
  ({ server, browser } = site);
});

after(() => site?.close());

let nameCounter = 0;
const newName = () => `ppl${process.pid % 1000}x${(nameCounter += 1)}`;

async function openPage(context, username, register) {
  const page = await context.newPage();
  await signInPage(page, server.url, username, PASSWORD, { register });
  await page.getByTitle('Друзья и звонки').click();
  return page;
}

const row = (page, name) => page.locator('.sidebar .contact-row', { has: page.getByLabel(`Открыть чат с ${name}`) });
const statusOf = (page, name) => row(page, name).locator('.contact-status');

async function waitText(locator, text) {
  const pattern = text instanceof RegExp ? text : new RegExp(`^${text.replace(/[()]/g, '\\$&')}$`);
  await locator.filter({ hasText: pattern }).waitFor();
}

async function befriend(a, b, bName) {
  await a.getByPlaceholder('Ник друга').fill(bName);
  await a.getByPlaceholder('Ник друга').press('Enter');
  const found = a.locator('.sidebar .contact-row', { hasText: bName }).getByRole('button', { name: 'Добавить' });
  await found.click();
  return found;
}

async function signUp(context) {
  const name = newName();
  return { name, page: await openPage(context, name, true) };
}

function band(width, height, colours) {
  // An RGB PNG of vertical bands of equal width, one per colour.
  return rgbPng(width, height, (x) => colours[Math.floor((x * colours.length) / width)]);
}

describe('people', () => {
  test('request, live accept, presence, reconnecting, copy and removal between two users', async () => {
    const contextA = await browser.newContext({ permissions: ['clipboard-read', 'clipboard-write'] });
    const contextB = await browser.newContext();
    const b = await signUp(contextB);
    const a = await signUp(contextA);

    await befriend(a.page, b.page, b.name);
    await waitText(statusOf(a.page, b.name), 'Заявка отправлена');
    await waitText(statusOf(b.page, a.name), 'Входящая заявка');

    await row(b.page, a.name).getByRole('button', { name: 'Принять' }).click();
    const flash = row(b.page, a.name).locator('.accepted-flash[title="Заявка принята"]');
    await flash.waitFor();
    assert.equal(await flash.textContent(), '✓');
    await flash.waitFor({ state: 'detached' });

    await waitText(statusOf(a.page, b.name), 'В сети');
    await waitText(statusOf(b.page, a.name), 'В сети');

    for (const [mode, text] of [['away', 'Отошёл'], ['dnd', 'Не беспокоить'], ['invisible', /^(Не в сети|Был\(а\) .+)$/], ['online', 'В сети']]) {
      await b.page.getByLabel('Мой статус').selectOption(mode);
      await waitText(statusOf(a.page, b.name), text);
    }
    assert.equal(await b.page.getByLabel('Мой статус').inputValue(), 'online');

    // The copy item puts the friend's id on the clipboard; the server names the id.
    await row(a.page, b.name).getByLabel(`Открыть чат с ${b.name}`).click({ button: 'right' });
    await a.page.getByRole('menuitem', { name: 'Копировать ID пользователя' }).click();
    const copied = await a.page.evaluate(() => navigator.clipboard.readText());
    const { users } = (await requestJson(server.url, `/api/users?q=${b.name}`, await tokenOf(a.name))).json;
    assert.equal(copied, users.find((user) => user.username === b.name).id);

    // The friend shows as reconnecting only for the server's grace after the close: awaited from
    // before it, as a loaded machine may take that long to close the page.
    const reconnecting = waitText(statusOf(a.page, b.name), 'Переподключается');
    await b.page.close();
    await reconnecting;
    await waitText(statusOf(a.page, b.name), 'Был(а) только что');

    b.page = await openPage(contextB, b.name, false);
    await waitText(statusOf(a.page, b.name), 'В сети');

    await a.page.getByTitle('Действия с другом').click();
    await a.page.getByRole('menuitem', { name: 'Удалить из друзей' }).click();
    await a.page.locator('.modal', { hasText: 'Удалить из друзей?' }).getByRole('button', { name: 'Удалить' }).click();
    await row(a.page, b.name).waitFor({ state: 'detached' });
    await row(b.page, a.name).waitFor({ state: 'detached' });
    // The pushed change may empty the list before the removal's own reload closes the dialog.
    await a.page.locator('.modal-mask').waitFor({ state: 'detached' });
    // No failure was shown on the way (a second removal would answer 404).
    assert.deepEqual(await a.page.locator('.toast').allTextContents(), []);

    await contextA.close();
    await contextB.close();
  });

  test('an avatar is cropped to its middle, reaches a friend, and oversized or foreign files are refused', async () => {
    const contextA = await browser.newContext();
    const contextB = await browser.newContext();
    const b = await signUp(contextB);
    const a = await signUp(contextA);
    await befriend(a.page, b.page, b.name);
    await row(b.page, a.name).getByRole('button', { name: 'Принять' }).click();
    await waitText(statusOf(a.page, b.name), 'В сети');

    const uploads = [];
    a.page.on('request', (request) => { if (request.url().endsWith('/api/profile/avatar')) uploads.push(request); });
    await a.page.locator('.topbar').getByTitle('Настройки').click();
    const input = a.page.getByLabel('Загрузить аватар');
    const state = a.page.locator('.avatar-settings [role="status"]');

    const huge = Buffer.concat([band(1, 1, [[0, 0, 0]]).subarray(0, 33)]);
    huge.writeUInt32BE(20_000, 16);
    huge.writeUInt32BE(20_000, 20);
    for (const file of [
      { name: 'a.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a\x01\x00\x01\x00\x00\x00\x00;') },
      { name: 'big.png', mimeType: 'image/png', buffer: Buffer.alloc(10 * 1024 * 1024 + 1) },
      { name: 'huge.png', mimeType: 'image/png', buffer: huge },
    ]) {
      await input.setInputFiles(file);
      await waitText(state, REFUSAL);
    }
    assert.equal(uploads.length, 0);

    const red = [220, 30, 30];
    const green = [30, 200, 60];
    const blue = [30, 60, 220];
    await input.setInputFiles({ name: 'bands.png', mimeType: 'image/png', buffer: band(300, 100, [red, green, blue]) });
    await waitText(state, 'Аватар сохранён');
    // One request in all: none of the refused files was sent, also not later.
    assert.equal(uploads.length, 1);

    const own = (await requestJson(server.url, '/api/bootstrap', await tokenOf(a.name))).json;
    const address = `${server.url}/avatars/${encodeURIComponent(own.user.id)}/${own.user.avatar_version}.png`;
    // The stored picture, drawn in the page: 128 × 128 and the middle band all over.
    const pixels = await a.page.evaluate(async (src) => {
      const image = new Image();
      image.crossOrigin = 'anonymous';
      image.src = src;
      await image.decode().catch(() => undefined);
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
      context.drawImage(image, 0, 0);
      const at = (x, y) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3));
      return { width: image.naturalWidth, height: image.naturalHeight, samples: [at(1, 1), at(126, 1), at(64, 64), at(1, 126), at(126, 126)] };
    }, address);
    assert.equal(pixels.width, 128);
    assert.equal(pixels.height, 128);
    for (const sample of pixels.samples) {
      assert.ok(sample.every((value, i) => Math.abs(value - /** @type {number} */ (green[i])) <= 8), `sample ${sample} is not the middle band`);
    }

    const picture = row(b.page, a.name).locator('.avatar img');
    await picture.waitFor();
    assert.equal(await picture.getAttribute('src'), address);
    await b.page.waitForFunction((src) => {
      const img = document.querySelector(`.sidebar .contact-row img[src="${src}"]`);
      return img instanceof HTMLImageElement && img.complete && img.naturalWidth === 128;
    }, address);

    await contextA.close();
    await contextB.close();
  });
});

// The tests sign in over the page; a second sign-in over REST gives a token of the same account.
async function tokenOf(username) {
  return (await requestJson(server.url, '/api/auth/login', null, { username, password: PASSWORD })).json.token;
}

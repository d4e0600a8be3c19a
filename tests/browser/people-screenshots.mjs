// @ts-check
// Writes the screenshots of the people views into docs/, taken from the real client against
// the development server:
//   node tests/browser/people-screenshots.mjs
import { join } from 'node:path';
import { repoRoot, requestOk, signInPage, startClientSite } from './harness.mjs';
import { rgbPng } from './rgb-png.mjs';

const PASSWORD = 'correct-horse-1';

const { server, browser, close } = await startClientSite();

async function api(path, token, body) {
  return requestOk(server.url, path, token, body);
}

/** A 128 × 128 PNG with a diagonal colour ramp. */
function picture(red, blue) {
  return rgbPng(128, 128, (x, y) => [red, (x + y) % 256, blue]);
}

async function account(username) {
  const { token } = await api('/api/auth/register', '', { username, password: PASSWORD });
  const { user } = await api('/api/bootstrap', token);
  return { token, id: user.id, username };
}

try {
  const vera = await account('vera');
  const bob = await account('bob');
  const lena = await account('lena');
  const mark = await account('mark');
  const maxim = await account('maxim');
  await account('marina');
  await api('/api/profile/avatar', bob.token, { png: picture(200, 60).toString('base64') });
  await api('/api/profile/avatar', vera.token, { png: picture(40, 220).toString('base64') });
  for (const friend of [bob, lena]) {
    await api('/api/contacts/request', vera.token, { userId: friend.id });
    await api('/api/contacts/accept', friend.token, { userId: vera.id });
  }
  await api('/api/contacts/request', vera.token, { userId: mark.id });
  await api('/api/contacts/request', maxim.token, { userId: vera.id });

  // Bob is online and away; Lena was here a moment ago.
  const bobContext = await browser.newContext();
  const bobPage = await bobContext.newPage();
  await signInPage(bobPage, server.url, 'bob', PASSWORD);
  await bobPage.getByLabel('Мой статус').selectOption('away');

  const context = await browser.newContext({ viewport: { width: 1150, height: 760 } });
  const page = await context.newPage();
  await signInPage(page, server.url, 'vera', PASSWORD);
  await page.getByTitle('Друзья и звонки').click();
  await page.locator('.friend-card .presence-away').waitFor();
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(repoRoot, 'docs', 'people-friends-all.png') });

  await page.getByRole('button', { name: /^Заявки · / }).click();
  await page.getByPlaceholder('Ник друга').fill('mar');
  await page.getByPlaceholder('Ник друга').press('Enter');
  await page.getByRole('button', { name: 'Добавить' }).first().waitFor();
  await page.screenshot({ path: join(repoRoot, 'docs', 'people-requests-and-search.png') });

  await page.locator('.topbar').getByTitle('Настройки').click();
  await page.locator('.avatar-settings img').waitFor();
  await page.screenshot({ path: join(repoRoot, 'docs', 'people-avatar-settings.png') });
  await context.close();
  await bobContext.close();
  console.log('docs/people-friends-all.png docs/people-requests-and-search.png docs/people-avatar-settings.png');
} finally {
  await close();
}

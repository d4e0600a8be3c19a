// @ts-check
// Writes the screenshots of the sign-in screen, the signed-in frame with its bottom controls and
// the settings page into docs/, taken from the real client against the development server:
//   node tests/browser/frame-screenshots.mjs
import { join } from 'node:path';
import { fillSignIn, repoRoot, requestOk, startClientSite } from './harness.mjs';

const USER = 'vera';
const PASSWORD = 'correct-horse-1';

const { server, browser, close } = await startClientSite();

async function api(path, token, body) {
  return requestOk(server.url, path, token, body);
}

try {
  const { token } = await api('/api/auth/register', '', { username: USER, password: PASSWORD });
  for (const name of ['Лесной клуб', 'Quorvane QA', 'Музыка']) await api('/api/communities', token, { name });

  for (const width of [1150, 700]) {
    const context = await browser.newContext({ viewport: { width, height: 760 } });
    const page = await context.newPage();
    await page.goto(server.url);
    await page.locator('.login-card').waitFor();
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: join(repoRoot, 'docs', `signin-${width}.png`) });

    await fillSignIn(page, USER, PASSWORD);
    await page.getByLabel('Сервер Лесной клуб').click();
    await page.waitForFunction(() => document.querySelector('.statusbadge')?.textContent?.trim() === 'В сети');
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: join(repoRoot, 'docs', `frame-${width}.png`) });
    await page.locator('.bottom-controls').screenshot({ path: join(repoRoot, 'docs', `bottom-controls-${width}.png`) });
    if (width === 700) {
      await page.getByTitle('Каналы и друзья').click();
      await page.screenshot({ path: join(repoRoot, 'docs', 'frame-700-navigation.png') });
      await page.locator('.navigation-backdrop').click();
    }
    await page.locator('.topbar').getByTitle('Настройки').click();
    await page.locator('.settings-page').waitFor();
    await page.screenshot({ path: join(repoRoot, 'docs', `settings-${width}.png`) });
    await context.close();
  }
  console.log(['signin', 'frame', 'bottom-controls', 'settings'].flatMap((name) => [1150, 700].map((width) => `docs/${name}-${width}.png`))
    .concat('docs/frame-700-navigation.png').join(' '));
} finally {
  await close();
}

// @ts-check
// Writes the screenshots of the new-version notice, the update section with a ready update and
// the hotkey section into docs/, taken from the real client against the development server. A
// stand-in for the host's bridge answers as a Linux host whose updater found 0.3.0:
//   node tests/browser/desktop-screenshots.mjs
import { join } from 'node:path';
import { repoRoot, signInPage, startClientSite } from './harness.mjs';

const USER = 'vera';
const PASSWORD = 'correct-horse-1';

const { server, browser, close } = await startClientSite();

function standInHost() {
  const answers = {
    platform_info: 'linux',
    supports_in_app_update: true,
    'plugin:updater|check': { rid: 1, version: '0.3.0', currentVersion: '0.2.8' },
    'plugin:autostart|is_enabled': true,
  };
  class Channel {
    constructor(onmessage) { this.onmessage = onmessage; }
    close() {}
    toJSON() { return {}; }
  }
  window.quorvaneHost = {
    invoke: (name) => Promise.resolve(name in answers ? answers[name] : null),
    listen: async () => () => undefined,
    Channel,
  };
}

try {
  for (const width of [1150, 700]) {
    const context = await browser.newContext({ viewport: { width, height: 760 } });
    await context.addInitScript(standInHost);
    const page = await context.newPage();
    await signInPage(page, server.url, USER, PASSWORD, { register: width === 1150 });
    await page.locator('.update-notice').waitFor();
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: join(repoRoot, 'docs', `update-notice-${width}.png`) });
    await page.getByRole('button', { name: 'Открыть обновления' }).click();
    await page.locator('.update-settings').waitFor();
    await page.locator('.update-settings').screenshot({ path: join(repoRoot, 'docs', `update-settings-${width}.png`) });
    await page.locator('.hotkey-settings').screenshot({ path: join(repoRoot, 'docs', `hotkey-settings-${width}.png`) });
    await context.close();
  }
  console.log(['update-notice', 'update-settings', 'hotkey-settings']
    .flatMap((name) => [1150, 700].map((width) => `docs/${name}-${width}.png`)).join(' '));
} finally {
  await close();
}

// @ts-check
// Writes the screenshots of the send-file dialog, the incoming-file dialog and the transfer
// status line into docs/, the real components with the real style sheet:
//   node tests/browser/files-screenshots.mjs
import { join } from 'node:path';
import { launchBrowser, repoRoot } from './harness.mjs';
import { openPage, startFramePage } from './frame-page.mjs';

const site = await startFramePage(join(repoRoot, 'web', 'testing', 'pages', 'files.tsx'));
const browser = await launchBrowser();
try {
  const { page, errors, close } = await openPage(browser, 1150, 560);
  for (const [show, selector] of [['send', '.modal'], ['incoming', '.modal'], ['status', '.transfer-progress']]) {
    await page.goto(`${site.url}/index.html?show=${show}`);
    await page.locator(selector).waitFor();
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: join(repoRoot, 'docs', `files-${show}.png`) });
  }
  await close();
  if (errors.length > 0) throw new Error(errors.join('\n'));
  console.log('docs/files-send.png docs/files-incoming.png docs/files-status.png');
} finally {
  await browser.close();
  await site.close();
}

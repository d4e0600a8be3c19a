// Writes the screenshots of screen sharing (the share dialog, a watched screen with an
// invitation for another, the own preview with the share banner) into docs/ at 1150 and 700 px,
// from the real screen components in the frame's test page:
//   node tests/browser/screen-screenshots.mjs
import { join } from 'node:path';
import { launchBrowser, repoRoot } from './harness.mjs';
import { openPage, startFramePage } from './frame-page.mjs';

const site = await startFramePage(join(repoRoot, 'web', 'screen', 'screenTestPage.tsx'));
const browser = await launchBrowser();
const written = [];
try {
  for (const [view, ready] of [['dialog', '.share-dialog'], ['watching', '.screen-panel video'], ['preview', '.self-preview video']]) {
    for (const width of [1150, 700]) {
      const { page, errors, close } = await openPage(browser, width, 760);
      await page.goto(`${site.url}/index.html?view=${view}`);
      await page.waitForSelector(ready);
      await page.evaluate(() => document.fonts.ready);
      await page.waitForFunction(() => [...document.querySelectorAll('video')].every((video) => video.videoWidth > 0));
      if (errors.length > 0) throw new Error(`${view} at ${width} px: ${errors.join('; ')}`);
      const path = join('docs', `screen-${view}-${width}.png`);
      await page.screenshot({ path: join(repoRoot, path) });
      written.push(path);
      await close();
    }
  }
  console.log(written.join(' '));
} finally {
  await browser.close();
  await site.close();
}

// Writes the screenshots of remote control (the request dialog, the control banner) into docs/
// at 1150 and 700 px, from the real components in the frame's test page:
//   node tests/browser/control-screenshots.mjs
import { join } from 'node:path';
import { launchBrowser, repoRoot } from './harness.mjs';
import { openPage, startFramePage } from './frame-page.mjs';

const site = await startFramePage(join(repoRoot, 'web', 'screen', 'control', 'controlTestPage.tsx'));
const browser = await launchBrowser();
const written = [];
try {
  for (const [view, ready] of [['request', '.modal'], ['banner', '.control-banner']]) {
    for (const width of [1150, 700]) {
      const { page, errors, close } = await openPage(browser, width, 760);
      await page.goto(`${site.url}/index.html?view=${view}`);
      await page.waitForSelector(ready);
      await page.evaluate(() => document.fonts.ready);
      if (errors.length > 0) throw new Error(`${view} at ${width} px: ${errors.join('; ')}`);
      const path = join('docs', `control-${view}-${width}.png`);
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

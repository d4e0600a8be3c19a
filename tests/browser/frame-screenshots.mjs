// Writes the screenshots of the sign-in screen and the signed-in frame into docs/:
//   node tests/browser/frame-screenshots.mjs
import { join } from 'node:path';
import { launchBrowser, repoRoot } from './harness.mjs';
import { openPage, show, startFramePage } from './frame-page.mjs';

const signedIn = {
  workspace: 'c1', networkStatus: 'В сети', voiceRoomId: 'r1', micOn: true,
  textRoom: { id: 't1', name: 'общий', kind: 'text' }, textRoomTitle: 'общий',
  activity: [{}, {}],
};

const shots = [
  ['signin-1150.png', 1150, 760, 'signin', {}],
  ['signin-700.png', 700, 760, 'signin', {}],
  ['frame-1150.png', 1150, 760, 'frame', signedIn],
  ['frame-700.png', 700, 760, 'frame', signedIn],
  ['frame-700-navigation.png', 700, 760, 'frame', { ...signedIn, navigationOpen: true }],
];

const site = await startFramePage();
const browser = await launchBrowser();
try {
  for (const [file, width, height, view, state] of shots) {
    const { page, close } = await openPage(browser, width, height);
    await show(page, site.page(view, state));
    await page.screenshot({ path: join(repoRoot, 'docs', file) });
    await close();
    console.log(`docs/${file}`);
  }
} finally {
  await browser.close();
  await site.close();
}

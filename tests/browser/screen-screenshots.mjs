// @ts-check
// Writes the screenshots of screen sharing (the share dialog, a watched screen with an
// invitation for another, the own preview with the share banner) into docs/ at 1150 and 700 px,
// from the real screen components in the frame's test page:
//   node tests/browser/screen-screenshots.mjs
import { join } from 'node:path';
import { repoRoot } from './harness.mjs';
import { writeViewShots } from './frame-page.mjs';

const written = await writeViewShots({
  entry: join(repoRoot, 'web', 'testing', 'pages', 'screen.tsx'),
  prefix: 'screen',
  views: [['dialog', '.share-dialog'], ['watching', '.screen-panel video'], ['preview', '.self-preview video']],
  // The pictures wait for every video's first frame.
  settle: (page) => page.waitForFunction(() => [...document.querySelectorAll('video')].every((video) => video.videoWidth > 0)),
});
console.log(written.join(' '));

// @ts-check
// Writes the screenshots of remote control (the request dialog, the control banner) into docs/
// at 1150 and 700 px, from the real components in the frame's test page:
//   node tests/browser/control-screenshots.mjs
import { join } from 'node:path';
import { repoRoot } from './harness.mjs';
import { writeViewShots } from './frame-page.mjs';

const written = await writeViewShots({
  entry: join(repoRoot, 'web', 'testing', 'pages', 'control.tsx'),
  prefix: 'control',
  views: [['request', '.modal'], ['banner', '.control-banner']],
});
console.log(written.join(' '));

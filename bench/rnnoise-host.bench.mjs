// @ts-check
// The RNNoise benchmark of rnnoise.bench.mjs inside the built host, on the embedded files and
// under the host's policy (its page is not cross-origin isolated, so its clock steps coarser).
// Run: node bench/rnnoise-host.bench.mjs [seconds] [loops]; it starts its own X display.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ensureDisplay, requireHost } from './display.mjs';

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const exe = requireHost('RNNoise in the host');
ensureDisplay(import.meta.url, '1280x800x24');
const h = await import('../tests/host/harness.mjs');
const { measureExpression, report } = await import('./rnnoise-measure.mjs');
const seconds = Number(process.argv[2] ?? 60);
const loops = Number(process.argv[3] ?? 20000);
const worklet = readFileSync(join(repoRoot, 'web', 'dist', 'noise', 'rnnoise-worklet.js'), 'utf8');
const user = h.makeUser();
const host = await h.launch(user, ['--background'], { exe });
try {
  const page = await h.readyPage(host);
  console.log(`RNNoise per quantum in the host (${seconds} s offline render, ${loops} timed quanta)`);
  for (const simd of [true, false]) report('host', simd, await page.evaluate(measureExpression(worklet, { simd, seconds, loops })));
  page.close();
} finally {
  await host.stop();
  user.remove();
}

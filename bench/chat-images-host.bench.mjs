// The chat-picture benchmark of chat-images.bench.mjs inside the built host (Chromium 102).
// Run: node bench/chat-images-host.bench.mjs [rounds]; it starts its own X display.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const exe = process.env.QUORVANE_HOST_EXE ?? join(repoRoot, 'build', 'host', 'quorvane');
if (!existsSync(exe)) {
  console.log(`Chat pictures in the host: skipped, no host executable at ${exe} (set QUORVANE_HOST_EXE)`);
  process.exit(0);
}
if (!process.env.DISPLAY) {
  const run = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1280x800x24', process.execPath, fileURLToPath(import.meta.url),
    ...process.argv.slice(2)], { stdio: 'inherit', env: { ...process.env, QUORVANE_HOST_EXE: exe } });
  process.exit(run.status ?? 1);
}

process.env.QUORVANE_HOST_EXE = exe;
const h = await import('../tests/host/harness.mjs');
const { measureExpression, preparationScript, report } = await import('./chat-images-measure.mjs');
const rounds = Number(process.argv[2] ?? 15);
const script = await preparationScript();
const user = h.makeUser();
const host = await h.launch(user, [], { exe });
try {
  const page = await h.readyPage(host);
  report('the host', 1.8, await page.evaluate(measureExpression(script, rounds)));
  page.close();
} finally {
  await host.stop();
  user.remove();
}

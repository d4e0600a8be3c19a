// @ts-check
// Page file writes: 16 MiB written from the real host's page through plugin:fs|write in 16 KiB
// calls (one after another, as a receiving file sink does), against the same calls taken by the
// host's own road without the page (build/bench/fs_write_direct: the page's form, a text and its
// Base64 run beside it, through the bridge to the file-system service), in the same run. Goal:
// the page at least 0.5 of the road. Also shown: the road with the bytes inside one JSON text
// (the page's form before the runs went beside it), the page's writes with the bytes as a list
// of numbers (the form of the old bridge), and the same number of one-byte writes from the
// page: the channel's own round trip, which bounds the ratio even for bytes that cost nothing.
// Run: node bench/fs-write.bench.mjs (under a display, or it starts its own with xvfb-run).
import { execFileSync } from 'node:child_process';
import { mkdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ensureDisplay, requireHost } from './display.mjs';
import { reportRatio } from './ratios.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const total = 16 << 20;
const chunk = 16 << 10;

ensureDisplay(import.meta.url);

requireHost('Page file writes');
const h = await import('../tests/host/harness.mjs');

const stopDesktop = await h.startDesktop();
const user = h.makeUser();
try {
  // The best of a few runs on each side, so a moment of load on this shared machine counts for neither.
  const runs = 3;
  const best = (times) => Math.min(...times);
  /** @type {(form: string) => number} */
  const directRoad = (form) => {
    const times = [];
    for (let i = 0; i < runs; i += 1) {
      times.push(Number(execFileSync(join(root, 'build', 'bench', 'fs_write_direct'),
        [join(user.home, 'direct'), String(total), String(chunk), form]).toString()));
    }
    return best(times);
  };
  const direct = directRoad('runs');
  const directText = directRoad('text');

  const cache = join(user.env.XDG_CACHE_HOME, 'dev.quorvane.client');
  mkdirSync(cache, { recursive: true });
  const host = await h.launch(user, ['--background']);
  const page = await h.readyPage(host);
  /** @type {(name: string, form: string, size?: number) => Promise<number>} */
  const writeFromPage = (name, form, size = chunk) => page.evaluate(`(async () => {
    const host = window.quorvaneHost;
    const rid = await host.invoke('plugin:fs|open',
      { path: ${JSON.stringify(join(cache, name))}, options: { write: true, create: true, truncate: true } });
    const bytes = new Uint8Array(${size}).map((_, i) => (i * 7) & 255);
    const data = ${form === 'numbers' ? 'Array.from(bytes)' : 'bytes'};
    const t0 = performance.now();
    for (let done = 0; done < ${total}; done += ${chunk}) {
      const n = await host.invoke('plugin:fs|write', { rid, data });
      if (n !== ${size}) throw new Error('short write ' + n);
    }
    return (performance.now() - t0) / 1000;
  })()`);
  const compactRuns = [];
  for (let i = 0; i < runs; i += 1) compactRuns.push(await writeFromPage('page.bin', 'bytes'));
  const compact = best(compactRuns);
  const numbers = await writeFromPage('numbers.bin', 'numbers');
  const oneByteRuns = [];
  for (let i = 0; i < runs; i += 1) oneByteRuns.push(await writeFromPage('bytes.bin', 'bytes', 1));
  const oneByte = best(oneByteRuns);
  for (const name of ['page.bin', 'numbers.bin']) {
    if (statSync(join(cache, name)).size !== total) throw new Error(`${name} is not ${total} bytes`);
  }
  page.close();
  await host.stop();

  const rate = (seconds) => `${(total / seconds / 1e6).toFixed(1)} MB/s`;
  console.log(`16 MiB in 16 KiB plugin:fs|write calls (best of ${runs}; the number list once)`);
  console.log(`  host's own road, no page:    ${direct.toFixed(3)} s  ${rate(direct)}`);
  console.log(`  own road, bytes in the text: ${directText.toFixed(3)} s  ${rate(directText)}`);
  console.log(`  from the page, bytes:        ${compact.toFixed(3)} s  ${rate(compact)}`);
  console.log(`  from the page, number list:  ${numbers.toFixed(3)} s  ${rate(numbers)}`);
  const calls = total / chunk;
  console.log(`  the page's round trip, one-byte writes: ${(oneByte / calls * 1000).toFixed(3)} ms a call, `
    + `against ${(direct / calls * 1000).toFixed(3)} ms a 16 KiB call on the road: the ratio is at most `
    + `${(direct / oneByte).toFixed(3)} however cheap the bytes`);
  reportRatio('fs write: page / host\'s own road', direct / compact, 0.5, 'at least');
} finally {
  user.remove();
  await stopDesktop();
}

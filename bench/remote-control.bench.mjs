// @ts-check
// Remote control: a viewer's pointer move over the shown screen until the host has answered its
// `control_input` (the X pointer moved), against a plain message over the same data channel
// between the same two pages in the same run. The viewer is a Debian Chromium page, the sharer
// the host's page; both run the client's channel code and control handlers. Goal: median ratio
// at most 3. Run: node bench/remote-control.bench.mjs [rounds] (under a display, or it starts its
// own with xvfb-run).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { ensureDisplay, requireHost } from './display.mjs';
import { reportRatio } from './ratios.mjs';
import { gaps, median, quantile } from './stats.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const rounds = Number(process.argv[2] ?? 300);
requireHost('Remote control');
ensureDisplay(import.meta.url);

/** The page code; the client's modules reach the host through the stamping seam. */
async function pageCode() {
  const stamped = join(root, 'bench', 'stamped-host.ts');
  const output = await build({
    configFile: false,
    logLevel: 'error',
    define: { __QUORVANE_SERVER_ORIGIN__: '""', __QUORVANE_VERSION__: '""', 'process.env.NODE_ENV': '"production"' },
    plugins: [{
      name: 'stamped-host',
      enforce: 'pre',
      resolveId: (source, importer) => (/\/core\/host$/.test(source) && importer?.startsWith(join(root, 'web')) ? stamped : null),
    }],
    build: {
      write: false, target: 'chrome102', minify: false,
      lib: { entry: join(root, 'bench', 'remote-control-page.ts'), formats: ['iife'], name: 'controlBenchPage' },
    },
  });
  return output[0].output[0].code;
}

/** @param {number[]} values */
const describe = (values) => `median ${median(values).toFixed(3)} ms, p90 ${quantile(values, 0.9).toFixed(3)} ms`;

const code = await pageCode();
const h = await import('../tests/host/harness.mjs');
const { launchBrowser, serveStatic } = await import('../tests/browser/harness.mjs');
const stops = [];
try {
  stops.push(await h.startDesktop());
  const user = h.makeUser();
  stops.push(() => user.remove());
  const host = await h.launch(user);
  stops.push(() => host.stop());
  const sharer = await h.readyPage(host);
  stops.push(async () => sharer.close());
  await h.mainWindowShown();
  await sharer.evaluate(code);

  // crypto.randomUUID and the channel want a secure context: a local server's page is one.
  const dir = mkdtempSync(join(tmpdir(), 'quorvane-bench-'));
  stops.push(() => rmSync(dir, { recursive: true, force: true }));
  writeFileSync(join(dir, 'index.html'), '<!doctype html><title>viewer</title>');
  const site = await serveStatic(dir);
  stops.push(() => site.close());
  const browser = await launchBrowser(['--disable-features=WebRtcHideLocalIpsWithMdns']);
  stops.push(() => browser.close());
  const viewer = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  await viewer.goto(site.url);
  await viewer.addScriptTag({ content: code });

  const offer = await viewer.evaluate(() => window.controlBench.viewer(1600, 1000));
  const answer = await sharer.evaluate(`window.controlBench.sharer(${JSON.stringify(offer)})`);
  await viewer.evaluate((remote) => window.controlBench.complete(remote), answer);
  await viewer.evaluate(() => window.controlBench.ask());
  await sharer.evaluate('window.controlBench.grant()');
  await viewer.evaluate(() => window.controlBench.granted());

  const sent = await viewer.evaluate((n) => window.controlBench.run(n), rounds);
  /** @type {ReturnType<typeof window.controlBench.arrivals>} */
  const got = await sharer.evaluate('window.controlBench.arrivals()');
  if (got.refused > 0) throw new Error(`the host refused ${got.refused} inputs`);
  if (got.pings.length !== sent.pings.length || got.inputs.length !== sent.moves.length) {
    throw new Error(`sent ${sent.pings.length} messages and ${sent.moves.length} moves, `
      + `the host saw ${got.pings.length} and answered ${got.inputs.length}`);
  }
  const channel = gaps(got.pings, sent.pings);
  const control = gaps(got.inputs, sent.moves);
  console.log(`Remote control, Debian Chromium viewer → host sharer, ${rounds} rounds`);
  console.log(`  plain channel message, one way:     ${describe(channel)}`);
  console.log(`  pointer move → control_input answered: ${describe(control)}`);
  console.log(`    of which the host command, asked → answered: ${describe(gaps(got.inputs, got.asked))}`);
  reportRatio('remote control: median control / channel', median(control) / median(channel), 3);
} finally {
  for (const stop of stops.reverse()) await stop();
}

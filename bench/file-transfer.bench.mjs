// @ts-check
// File transfer: 64 MiB in 16 KiB chunks over one data channel, the transfer's flow control
// (acknowledgement window, buffer marks, confirmation) against raw sending of the same bytes
// with the buffer marks only, in the same run: two pages in Debian's Chromium, and two hosts
// (two users, so two instances), one sending and the other receiving with its window shown and
// hidden. The receiving host also stores through its file sink into a real file, against the
// channel's raw rate. The sender is a program of its own, as a peer is: the receiving page's
// thread carries only the receiving and what the page shows of it (the files' handlers and the
// transfer's line, drawn).
// Goal: at least 0.8 of raw in Chromium, 0.9 in every host cell. Run:
// node bench/file-transfer.bench.mjs (under a display, or it starts its own with xvfb-run).
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import react from '@vitejs/plugin-react';
import { ensureDisplay } from './display.mjs';
import { reportRatio } from './ratios.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const total = 64 << 20;
const runs = 2;

ensureDisplay(import.meta.url);

async function pageCode() {
  const output = await build({
    configFile: false,
    logLevel: 'warn',
    plugins: [react()],
    define: { __QUORVANE_SERVER_ORIGIN__: '""', __QUORVANE_VERSION__: '""', 'process.env.NODE_ENV': '"production"' },
    build: {
      write: false, target: 'chrome102', minify: false,
      lib: { entry: join(root, 'bench', 'file-transfer-page.ts'), formats: ['iife'], name: 'fileBenchPage' },
    },
  });
  return output[0].output[0].code;
}

const best = (times) => Math.min(...times);
const rate = (seconds) => `${(total / seconds / 1e6).toFixed(1)} MB/s`;

/** Best time of each mode; `once(mode)` runs one transfer on a fresh connection. */
async function measure(once, modes) {
  const times = {};
  for (const mode of modes) {
    const seen = [];
    for (let i = 0; i < runs; i += 1) seen.push(await once(mode));
    times[mode] = best(seen);
  }
  return times;
}

function report(title, times, goal = 0.8, where = 'Chromium') {
  console.log(title);
  for (const [mode, seconds] of Object.entries(times)) console.log(`  ${mode.padEnd(22)} ${seconds.toFixed(3)} s  ${rate(seconds)}`);
  return (name) => {
    const ratio = times.raw / times[name];
    reportRatio(`file transfer, ${where}: ${name} / raw`, ratio, goal, 'at least');
  };
}

const code = await pageCode();

async function chromium() {
  const { launchBrowser, serveStatic } = await import('../tests/browser/harness.mjs');
  // Transfer ids need a secure context: an empty page of a local server is one.
  const dir = mkdtempSync(join(tmpdir(), 'quorvane-bench-'));
  writeFileSync(join(dir, 'index.html'), '<!doctype html><title>bench</title>');
  const site = await serveStatic(dir);
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext();
    const [sender, receiver] = [await context.newPage(), await context.newPage()];
    for (const page of [sender, receiver]) {
      await page.goto(site.url);
      await page.addScriptTag({ content: code });
    }
    const once = async (mode) => {
      const offer = await sender.evaluate(() => window.fileBench.offer());
      const answer = await receiver.evaluate((remote) => window.fileBench.answer(remote), offer);
      await sender.evaluate((remote) => window.fileBench.complete(remote), answer);
      const received = receiver.evaluate((m) => window.fileBench.receive(m), mode);
      const seconds = await sender.evaluate((m) => window.fileBench.send(m), mode);
      await received;
      return seconds;
    };
    const ratio = report('Two pages in Chromium, 64 MiB over one channel (best of 2)', await measure(once, ['raw', 'transfer']));
    ratio('transfer');
  } finally {
    await browser.close();
    await site.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

async function host() {
  const h = await import('../tests/host/harness.mjs');
  const stopDesktop = await h.startDesktop();
  const receiving = h.makeUser();
  const sending = h.makeUser();
  const peer = await h.launch(sending, ['--background']);
  try {
    const sender = await h.readyPage(peer);
    await sender.evaluate(code);
    const cache = join(receiving.env.XDG_CACHE_HOME, 'dev.quorvane.client');
    mkdirSync(cache, { recursive: true });
    const target = join(cache, 'received.bin');
    for (const [label, args] of /** @type {[string, string[]][]} */ ([['shown', []], ['hidden', ['--background']]])) {
      const app = await h.launch(receiving, args);
      const page = await h.readyPage(app);
      await page.evaluate(code);
      /** The most store notices the receiving page had in one run of each mode. */
      const notices = {};
      const once = async (mode) => {
        const offer = await sender.evaluate('window.fileBench.offer()');
        const answer = await page.evaluate(`window.fileBench.answer(${JSON.stringify(offer)})`);
        await sender.evaluate(`window.fileBench.complete(${JSON.stringify(answer)})`);
        const kind = JSON.stringify(mode === 'raw' ? 'raw' : 'transfer');
        const received = page.evaluate(`window.fileBench.receive(${kind}, ${JSON.stringify(mode === 'to file' ? target : '')})`);
        const seconds = await sender.evaluate(`window.fileBench.send(${kind})`);
        notices[mode] = Math.max(notices[mode] ?? 0, await received);
        return seconds;
      };
      const ratio = report(`One host sending to another, the receiver's window ${label} (best of 2)`, await measure(once, ['raw', 'transfer', 'to file']), 0.9, `host, window ${label}`);
      console.log(`  the receiving page's store notices in one transfer, at most: ${notices.transfer} (transfer), ${notices['to file']} (to file)`);
      ratio('transfer');
      ratio('to file');
      if (statSync(target).size !== total) throw new Error(`the received file is not ${total} bytes`);
      rmSync(target);
      page.close();
      await app.stop();
    }
    sender.close();
  } finally {
    await peer.stop();
    receiving.remove();
    sending.remove();
    await stopDesktop();
  }
}

await chromium();
process.env.QUORVANE_HOST_EXE ??= join(root, 'build', 'host', 'quorvane');
if (existsSync(process.env.QUORVANE_HOST_EXE)) await host();
else console.log(`The host part needs ${process.env.QUORVANE_HOST_EXE}: cmake --build --preset dev`);

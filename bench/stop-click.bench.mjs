// @ts-check
// A click on the host's own window through X while remote typing floods the host: from the
// press sent to the X server until the page sees it, under floods of letters that no layout of
// the sharer holds (each needs a key code given its symbol, a change of the keyboard map that
// every X client, the host's window among them, reads anew), against the same press with nothing
// typed. The page itself hands the host its remote inputs as the sharer's page does, at most 32
// unanswered (INPUTS_OUTSTANDING), the host's window focused so the letters land there too.
// Goal: the flood adds at most 300 ms (a ratio of at most 1 to 300 ms).
// Run: node bench/stop-click.bench.mjs [rounds] (under a display, or it starts its own with
// xvfb-run).
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { ensureDisplay, requireHost } from './display.mjs';
import { reportRatio } from './ratios.mjs';
import { median } from './stats.mjs';

const run = promisify(execFile);
const rounds = Number(process.argv[2] ?? 5);
requireHost('The click under remote typing');
ensureDisplay(import.meta.url);

const RUSSIAN = 'абвгдежзийклмнопрстуфхцчшщъыьэюя';
/** @param {number} round */
const floods = (round) => [
  { name: '400 distinct CJK characters', letters: Array.from({ length: 400 }, (_, i) => String.fromCodePoint(0x4e00 + round * 400 + i)) },
  { name: '1,000 Russian letters', letters: Array.from({ length: 1000 }, (_, i) => RUSSIAN[i % RUSSIAN.length]) },
];

// The page's side: a target to press, the presses it saw, and a flood handed on as the sharer's
// page does it.
const OUTSTANDING = 32;
const PAGE = `(() => {
  const target = Object.assign(document.createElement('div'), { id: 'bench-target' });
  target.style.cssText = 'position:fixed;left:40px;top:40px;width:160px;height:80px;z-index:99999;background:#345';
  document.body.append(target);
  window.benchPresses = [];
  target.addEventListener('mousedown', () => window.benchPresses.push(Date.now()));
  window.benchFlood = (session, letters) => {
    const queue = [...letters];
    let unanswered = 0;
    const next = () => {
      while (unanswered < ${OUTSTANDING} && queue.length > 0 && window.benchFlooding) {
        unanswered += 1;
        const key = queue.shift();
        window.quorvaneHost.invoke('control_input', { session, event: { kind: 'key', key } })
          .catch(() => {}).then(() => { unanswered -= 1; next(); });
      }
    };
    window.benchFlooding = true;
    next();
  };
  return true;
})()`;

const h = await import('../tests/host/harness.mjs');
const stops = [];
try {
  stops.push(await h.startDesktop());
  await run('setxkbmap', ['-layout', 'us']);
  const user = h.makeUser();
  stops.push(() => user.remove());
  const host = await h.launch(user);
  stops.push(() => host.stop());
  const page = await h.readyPage(host);
  stops.push(async () => page.close());
  const windowId = await h.mainWindowShown();
  await run('xdotool', ['windowactivate', '--sync', windowId]);
  await page.evaluate(PAGE);

  /** The press sent through X on the target, until the page saw it, in ms. */
  const press = async () => {
    const seen = await page.evaluate('window.benchPresses.length');
    await run('xdotool', ['mousemove', '--window', windowId, '120', '80']);
    const at = Date.now();
    await run('xdotool', ['click', '1']);
    const when = await h.waitFor(() => page.evaluate(`window.benchPresses[${seen}]`), 'the press in the page');
    return when - at;
  };

  const idle = [];
  /** @type {Map<string, number[]>} */
  const flooded = new Map();
  for (let round = 0; round < rounds; round += 1) {
    idle.push(await press());
    for (const flood of floods(round)) {
      const session = crypto.randomUUID();
      await page.evaluate(`window.quorvaneHost.invoke('control_grant', { session: ${JSON.stringify(session)} })`);
      const startedAt = Date.now();
      await page.evaluate(`window.benchFlood(${JSON.stringify(session)}, ${JSON.stringify(flood.letters)})`);
      await h.sleep(Math.max(0, startedAt + 400 - Date.now()));
      flooded.set(flood.name, [...(flooded.get(flood.name) ?? []), await press()]);
      await page.evaluate('(window.benchFlooding = false, window.quorvaneHost.invoke("control_revoke", {}))');
    }
  }
  console.log(`A click through X on the host's window, ${rounds} rounds`);
  console.log(`  with nothing typed: median ${median(idle)} ms (${idle.join(', ')})`);
  for (const [name, delays] of flooded) {
    console.log(`  under ${name}: median ${median(delays)} ms (${delays.join(', ')})`);
    reportRatio(`click under ${name}: added delay / 300 ms`, Math.max(0, median(delays) - median(idle)) / 300, 1);
  }
} finally {
  for (const stop of stops.reverse()) await stop();
}

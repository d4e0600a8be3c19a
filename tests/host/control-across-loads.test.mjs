// @ts-check
// Remote control across a load: while a Debian Chromium viewer drives the host's shared screen
// and the host's page keeps asking for its platform, the page's own navigation to another
// origin is refused. Every call of the page settles, and the control works again afterwards.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import * as h from './harness.mjs';
import { launchBrowser, signInPage } from '../browser/harness.mjs';

const run = promisify(execFile);
const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
const PASSWORD = 'host-password-1';
const textWindowExe = process.env.QUORVANE_TEXT_WINDOW_EXE;
const js = (value) => JSON.stringify(value);

let started;
let browser;
before(async () => {
  started = await h.hostWithServer({ keyring: false, flags: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'] });
  await h.mainWindowShown();
  browser = await launchBrowser(['--disable-features=WebRtcHideLocalIpsWithMdns']);
});
after(async () => {
  await browser?.close();
  await started?.stop();
});

/**
 * Records, at the page's channel transport, each host call the page sends and each answer it
 * gets: `window.__calls()` answers, by command, how many were sent and how many of those got
 * their answer; `window.__unanswered()` the ids, commands and ages (ms) of those still waiting.
 */
const recordCalls = `(() => {
  const transport = window.qt.webChannelTransport;
  const send = transport.send;
  const deliver = transport.onmessage;
  const waiting = new Map();
  const counts = {};
  const texts = (frame) => (frame.args || []).filter((arg) => typeof arg === 'string');
  transport.send = (data) => {
    for (const text of texts(JSON.parse(data))) {
      const call = JSON.parse(text);
      if (typeof call.id !== 'number' || typeof call.cmd !== 'string') continue;
      waiting.set(call.id, { cmd: call.cmd, at: performance.now() });
      (counts[call.cmd] ??= { sent: 0, answered: 0 }).sent += 1;
    }
    send.call(transport, data);
  };
  transport.onmessage = (event) => {
    const frame = typeof event.data === 'string' ? JSON.parse(event.data) : event.data;
    for (const text of texts(frame)) {
      const message = JSON.parse(text);
      const cmd = message.kind === 'reply' ? waiting.get(message.id)?.cmd : undefined;
      if (cmd === undefined) continue;
      waiting.delete(message.id);
      counts[cmd].answered += 1;
    }
    deliver.call(transport, event);
  };
  window.__calls = () => JSON.parse(JSON.stringify(counts));
  window.__unanswered = () => [...waiting].map(([id, { cmd, at }]) => [id, cmd, Math.round(performance.now() - at)]);
  return true;
})()`;

/** Another program's text window, shown and focused; `text()` is what typing gave so far. */
async function textWindow(name) {
  const field = spawn(/** @type {string} */ (textWindowExe), [name], { stdio: ['ignore', 'pipe', 'inherit'] });
  let lines = '';
  field.stdout.on('data', (d) => { lines += d; });
  const shown = await h.waitFor(async () => (await h.visibleWindows(name))[0], 'the text window');
  await run('xdotool', ['windowactivate', '--sync', shown]);
  return {
    text: () => /** @type {string} */ (JSON.parse(lines.trim().split('\n').at(-1) || '[""]')[0]),
    kill: () => field.kill(),
  };
}

test('a navigation refused while a viewer\'s input and the page\'s calls flow: every call settles, and a new grant types "привет"',
  { skip: !textWindowExe && 'QUORVANE_TEXT_WINDOW_EXE is not set' }, async () => {
    const { page, host } = started;
    const shows = (selector) => page.evaluate(`document.querySelector(${js(selector)}) !== null`);
    const sharer = await h.serverApi('/api/auth/register', null, { username: 'loadsharer', password: PASSWORD });
    const viewer = await h.serverApi('/api/auth/register', null, { username: 'loadviewer', password: PASSWORD });
    await h.befriend(viewer, sharer);
    await h.signIn(page, 'loadsharer');
    const tab = await (await browser.newContext()).newPage();
    await signInPage(tab, origin.origin, 'loadviewer', PASSWORD);
    await h.shareScreenInCall(page, tab, 'loadsharer');
    const video = tab.locator('.screen-panel video');
    await h.waitFor(() => video.evaluate((v) => /** @type {HTMLVideoElement} */ (v).videoWidth > 0), 'the viewer\'s first frame');
    const giveUp = tab.locator('.direct-call').getByTitle('Прекратить управление');
    const granted = async () => {
      await tab.locator('.direct-call').getByTitle('Запросить удалённое управление').click();
      await h.waitFor(() => h.clickText(page, '.modal button', 'Разрешить управление'), 'the request dialog in the host');
      await giveUp.waitFor();
      await h.waitFor(() => shows('.control-banner'), 'the control banner in the host');
    };
    await granted();

    // The viewer's pointer sweeps the picture and its wheel turns a step up and down every 20 ms
    // (moves go at most every few dozen) while the host's page asks for its platform without
    // pause; then the page's own navigation elsewhere is refused, and all go on.
    assert.equal(await page.evaluate(recordCalls), true);
    const box = /** @type {{ x: number, y: number, width: number, height: number }} */ (await video.boundingBox());
    let sweeping = true;
    const sweep = (async () => {
      for (let i = 0; sweeping; i += 1) {
        await tab.mouse.move(box.x + box.width * (0.2 + 0.6 * ((i % 20) / 20)), box.y + box.height / 2);
        await h.sleep(10);
      }
    })();
    await video.evaluate((element) => {
      let up = false;
      window.__wheel = setInterval(() => {
        up = !up;
        element.dispatchEvent(new WheelEvent('wheel', { deltaY: up ? -1 : 1, bubbles: true, cancelable: true }));
      }, 20);
    });
    await h.keepCalling(page);
    const calls = () => page.evaluate('window.__calls()');
    await h.waitFor(async () => ((await calls()).control_input?.answered ?? 0) > 20, 'the viewer\'s inputs answered');
    // A few times over, with inputs on their way each time: a load the host refuses is short,
    // and the calls on their way when it starts are a matter of timing.
    const inputs = async () => (await calls()).control_input?.sent ?? 0;
    for (let n = 1; n <= 10; n += 1) {
      const address = `https://example.org/elsewhere?${n}`;
      const stderrBefore = host.stderr.length;
      const inputsBefore = await inputs();
      await h.navigateWhileCalling(page, address);
      await h.waitFor(() => host.stderr.includes(`refused a navigation of the page to ${address}\n`, stderrBefore), `refusal ${n}`);
      let counts;
      await h.waitFor(async () => ((counts = await calls()).control_input?.sent ?? 0) > inputsBefore + 5,
        () => `inputs after refusal ${n} (${js(counts)})`);
    }
    sweeping = false;
    await sweep;
    await tab.evaluate(() => clearInterval(window.__wheel));
    await page.evaluate('(window.__calling.stop = true)');
    let seen;
    let waiting;
    await h.waitFor(async () => {
      seen = await calls();
      waiting = await page.evaluate('window.__unanswered()');
      return Object.values(seen).every(({ sent, answered }) => sent === answered);
    }, () => `every call settled (${js(seen)}; waiting: ${js(waiting)})`, 20_000);

    // "СТОП" ends the grant; a new one types what the viewer types into another program.
    await h.clickText(page, '.control-banner button', 'СТОП');
    await giveUp.waitFor({ state: 'detached' });
    await granted();
    const field = await textWindow('quorvane-after-load');
    try {
      await video.evaluate((element, word) => {
        for (const key of word) element.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      }, 'привет');
      await h.waitFor(() => field.text() === 'привет', () => `"привет" in the text window (${field.text()})`);
    } finally {
      field.kill();
    }
  });

// @ts-check
// Remote control end to end: the real host shares its screen in a direct call with a Debian
// Chromium viewer through the development server; the viewer asks, the host's dialog grants,
// and the viewer's pointer, click and keys over the shown screen drive the X server (the
// pointer's place, an xev window's events). Giving it back, "СТОП" and hiding the host's window end
// the control on both sides; "СТОП" clicked through X reaches the host's page at once under
// floods of remote typing.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import * as h from './harness.mjs';
import { launchBrowser, signInPage } from '../browser/harness.mjs';

const run = promisify(execFile);
const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
const PASSWORD = 'host-password-1';
const GRANTED = 'Друг разрешил управление (до 5 минут)';
const textWindowExe = process.env.QUORVANE_TEXT_WINDOW_EXE;

let started;
let page;
let windowId;
let browser;
let xev;
let again;

before(async () => {
  started = await h.hostWithServer({ keyring: false, flags: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'] });
  ({ page } = started);
  windowId = await h.mainWindowShown();
  browser = await launchBrowser(['--disable-features=WebRtcHideLocalIpsWithMdns']);
});

after(async () => {
  xev?.kill();
  await browser?.close();
  await again?.stop();
  await started?.stop();
});

const api = h.serverApi;

/**
 * Runs in the viewer's page before its scripts: `window.receivedVideo()` answers how far the
 * page's connections got towards a shown screen, their states and the video bytes received
 * and frames decoded.
 */
function recordConnections() {
  /** @type {RTCPeerConnection[]} */
  const connections = [];
  const Plain = window.RTCPeerConnection;
  window.RTCPeerConnection = class extends Plain {
    /** @param {RTCConfiguration} [configuration] */
    constructor(configuration) {
      super(configuration);
      connections.push(this);
    }
  };
  window.receivedVideo = async () => {
    let bytes = 0;
    let frames = 0;
    for (const connection of connections) {
      (await connection.getStats()).forEach((report) => {
        if (report.type !== 'inbound-rtp' || report.kind !== 'video') return;
        bytes += report.bytesReceived ?? 0;
        frames += report.framesDecoded ?? 0;
      });
    }
    return { states: connections.map((connection) => connection.connectionState), bytes, frames };
  };
}

/**
 * Another program's text window, shown and focused; `text()` is what typing gave so far.
 * @param {string} name
 */
async function textWindow(name) {
  const field = spawn(/** @type {string} */ (textWindowExe), [name], { stdio: ['ignore', 'pipe', 'inherit'] });
  let lines = '';
  field.stdout.on('data', (d) => { lines += d; });
  const shown = await h.waitFor(async () => (await h.visibleWindows(name))[0], 'the text window');
  const focus = () => run('xdotool', ['windowactivate', '--sync', shown]);
  await focus();
  return {
    text: () => /** @type {string} */ (JSON.parse(lines.trim().split('\n').at(-1) || '[""]')[0]),
    focus,
    kill: () => field.kill(),
  };
}

/** Key codes of the X keyboard map that hold no symbol. */
async function freeKeyCodes() {
  const { stdout } = await run('xmodmap', ['-pke']);
  return stdout.split('\n').filter((line) => /^keycode\s+\d+ =\s*$/.test(line)).length;
}

// Letters that the layout `us` lacks, more than the key codes it leaves free.
const RUSSIAN = 'абвгдежзийклмнопрстуфхцчшщъыьэюя';
const LATIN = 'abcdefghijklmnopqrstuvwxyz';
/** @param {string} letters @param {number} count */
const cycled = (letters, count) => Array.from({ length: count }, (_, i) => letters[i % letters.length]).join('');
// The sharer's page keeps at most this many inputs unanswered by the host (INPUTS_OUTSTANDING).
const INPUTS_OUTSTANDING = 32;
const FLOODS = [
  { name: '1,000 letters of the layout', letters: cycled(LATIN, 1000), spare: false },
  { name: '1,000 Russian letters under us', letters: cycled(RUSSIAN, 1000), spare: true },
  { name: '400 distinct CJK characters', letters: Array.from({ length: 400 }, (_, i) => String.fromCodePoint(0x4e00 + i)).join(''), spare: true },
];

/** @param {number[]} values */
const median = (values) => /** @type {number} */ ([...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]);

const js = (value) => JSON.stringify(value);
const shows = (selector) => page.evaluate(`document.querySelector(${js(selector)}) !== null`);
const hostToast = () => page.evaluate('document.querySelector(".toast")?.textContent ?? ""');

/**
 * Presses and releases the left button through X over the middle of the host page's element;
 * answers when the press was sent.
 * @param {string} selector
 */
async function xClick(selector) {
  const [x, y] = await page.evaluate(`(() => {
    const r = document.querySelector(${js(selector)}).getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
  })()`);
  await run('xdotool', ['mousemove', '--window', windowId, String(x), String(y)]);
  const at = Date.now();
  await run('xdotool', ['click', '1']);
  return at;
}

test('a viewer in Chromium drives the host\'s screen until it gives control back, "СТОП" or the hidden window ends it', async (t) => {
  const sharer = await api('/api/auth/register', null, { username: 'hostsharer', password: PASSWORD });
  const viewer = await api('/api/auth/register', null, { username: 'browserviewer', password: PASSWORD });
  await h.befriend(viewer, sharer);
  await h.signIn(page, 'hostsharer');

  const viewing = await browser.newContext();
  await viewing.addInitScript(recordConnections);
  const tab = await viewing.newPage();
  await signInPage(tab, origin.origin, 'browserviewer', PASSWORD);
  await tab.getByTitle('Друзья и звонки').click();
  await tab.locator('.sidebar .contact-row').getByLabel('Открыть чат с hostsharer').click({ button: 'right' });
  await tab.getByRole('menuitem', { name: 'Позвонить' }).click();
  await h.waitFor(() => shows('.incoming-call'), 'the offer in the host');
  await h.clickText(page, '.incoming-call button', 'Ответить');
  await h.waitFor(() => shows('.active-connection'), 'the call in the host');

  // The host shares its whole screen; the viewer watches it.
  await h.waitFor(() => page.evaluate(`(() => {
    const button = [...document.querySelectorAll('button[title="Показать экран"]')].find((b) => !b.disabled);
    button?.click();
    return button !== undefined;
  })()`), 'the share button');
  await h.waitFor(() => h.clickText(page, 'button', 'Начать трансляцию'), 'the share dialog');
  await h.waitFor(() => shows('.share-banner'), 'the share in the host');
  await h.waitWhileProgressing(() => tab.evaluate(() => {
    const video = /** @type {HTMLVideoElement | null} */ (document.querySelector('.screen-panel video'));
    return (video?.videoWidth ?? 0) > 0 && /** @type {MediaStream | null} */ (video?.srcObject)?.getVideoTracks()[0]?.muted === false;
  }), () => tab.evaluate(() => window.receivedVideo()), 'the viewer\'s first frame');

  const help = tab.locator('.direct-call').getByTitle('Запросить удалённое управление');
  // While controlling, the conversation's help button gives the control back.
  const giveUp = tab.locator('.direct-call').getByTitle('Прекратить управление');
  async function granted() {
    await help.click();
    await h.waitFor(() => shows('.modal'), 'the request dialog in the host');
    assert.match(await page.evaluate('document.querySelector(".modal").textContent'), /Участник browserviewer просит доступ/);
    await h.clickText(page, '.modal button', 'Разрешить управление');
    await tab.locator('.toast', { hasText: GRANTED }).waitFor();
    await giveUp.waitFor();
    await h.waitFor(() => shows('.control-banner'), 'the control banner in the host');
  }
  await granted();
  assert.equal(await page.evaluate('document.querySelector(".control-banner b").textContent'), 'Вашим компьютером управляет browserviewer');

  // A point of the shown picture, in the viewer's CSS pixels, and the X pixel the host puts it on.
  const [W, H] = await h.screenSize();
  async function pointAt(fx, fy) {
    const box = await tab.evaluate(() => {
      const video = /** @type {HTMLVideoElement} */ (document.querySelector('.screen-panel video'));
      const r = video.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height, vw: video.videoWidth, vh: video.videoHeight };
    });
    const scale = Math.min(box.width / box.vw, box.height / box.vh);
    const [w, h2] = [box.vw * scale, box.vh * scale];
    const [ox, oy] = [box.left + (box.width - w) / 2, box.top + (box.height - h2) / 2];
    const [cx, cy] = [Math.round(ox + fx * w), Math.round(oy + fy * h2)];
    return { client: [cx, cy], pixel: [Math.round(((cx - ox) / w) * (W - 1)), Math.round(((cy - oy) / h2) * (H - 1))] };
  }
  // The viewer drops a move that comes sooner than 35 ms after the last one it sent.
  let movedAt = 0;
  const movesTo = async (fx, fy) => {
    const { client, pixel } = await pointAt(fx, fy);
    await h.sleep(Math.max(0, movedAt + 50 - Date.now()));
    await tab.mouse.move(...client);
    movedAt = Date.now();
    await h.waitFor(async () => js(await h.pointer()) === js(pixel), `the X pointer at ${pixel}`);
  };
  await movesTo(0.3, 0.6);
  await movesTo(0.8, 0.2);

  // A click on an xev window in the picture, then keys; the viewer's video has the focus.
  xev = spawn('xev', ['-name', 'quorvane-control-target', '-geometry', '400x300+600+350', '-event', 'keyboard', '-event', 'button'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  let xevText = '';
  xev.stdout.on('data', (d) => { xevText += d; });
  const target = await h.waitFor(async () => {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', 'quorvane-control-target']).catch(() => ({ stdout: '' }));
    return stdout.split('\n').filter(Boolean)[0];
  }, 'the xev window');
  await run('xdotool', ['windowactivate', '--sync', target]);
  const middle = await pointAt(800 / (W - 1), 500 / (H - 1));
  await tab.mouse.click(...middle.client);
  for (const key of ['Shift+A', 'Shift+Backquote', 'Enter', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']) await tab.keyboard.press(key);
  const events = await h.waitFor(() => {
    const seen = h.xevEvents(xevText);
    return seen.some((e) => e.startsWith('release Right ')) && seen;
  }, 'the click and keys in the xev window');
  assert.deepEqual(events.filter((e) => e.startsWith('button')), ['button 1']);
  assert.deepEqual(events.filter((e) => e.startsWith('press')).map((e) => e.split(' ')[1]),
    ['Shift_L', 'A', 'Shift_L', 'asciitilde', 'Return', 'Up', 'Down', 'Left', 'Right']);
  assert.deepEqual(h.keysLeftDown(events), []);

  xev.kill();

  // The usual Russian desktop, the Russian layout first and on: what the viewer types arrives
  // exactly in another program's text window, Latin and Russian alike.
  await t.test('under the layouts ru,us, "Hi, Ok!" and "привет" typed by the viewer arrive exactly in an X text window',
    { skip: !textWindowExe && 'QUORVANE_TEXT_WINDOW_EXE is not set' }, async () => {
      await run('setxkbmap', ['-layout', 'ru,us']);
      const field = await textWindow('quorvane-text-target');
      try {
        const text = field.text;
        await tab.keyboard.type('Hi, Ok!');
        await h.waitFor(() => text().length >= 7, () => `seven characters in the text window (${text()})`);
        assert.equal(text(), 'Hi, Ok!');
        // Letters of a layout the viewer's keyboard lacks reach the page as key values alone.
        const sent = await tab.evaluate((word) => [...word].map((key) => {
          const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
          /** @type {HTMLVideoElement} */ (document.querySelector('.screen-panel video')).dispatchEvent(event);
          return event.defaultPrevented;
        }), 'привет');
        assert.deepEqual(sent, [true, true, true, true, true, true]);
        await h.waitFor(() => text().length >= 13, () => `thirteen characters in the text window (${text()})`);
        assert.equal(text(), 'Hi, Ok!привет');
      } finally {
        field.kill();
        await run('setxkbmap', ['-layout', 'us']);
      }
    });
  await movesTo(0.4, 0.7);
  assert.equal(await shows('.control-banner'), true);

  // Giving it back from the conversation ends it on both sides.
  await giveUp.click();
  await giveUp.waitFor({ state: 'detached' });
  await h.waitFor(async () => !(await shows('.control-banner')), 'the banner gone in the host');

  // "СТОП" in the host ends a new grant with its notice.
  await granted();
  await xClick('.control-banner button.stop');
  await h.waitFor(async () => (await hostToast()) === 'Удалённое управление отключено', 'the notice in the host');
  await giveUp.waitFor({ state: 'detached' });

  // Floods of typing, each with presses through X from 0.4 s in, the last on "СТОП". Letters
  // outside the layout each need a key code given the letter first, a change of the keyboard map
  // that every X client, the host's own window among them, reads anew; the layout's own letters
  // need none and are the control. The host's window has the focus and is where the letters
  // land, so the page counts them in the order they came, and the presses among them.
  for (const flood of FLOODS) {
    await t.test(`${flood.name}: presses through X from 0.4 s in and "СТОП" reach the page at once, and a few letters at most come after its answer`, async (row) => {
      await granted();
      await run('xdotool', ['windowactivate', '--sync', windowId]);
      await page.evaluate(`(() => {
        document.activeElement?.blur();
        window.__flood = { keys: [], pressed: [], notices: [] };
        if (window.__floodListening) return true;
        window.__floodListening = true;
        // Every notice shown, also one gone again before a slow probe looks.
        new MutationObserver(() => {
          const text = document.querySelector('.toast')?.textContent;
          if (text && window.__flood.notices.at(-1) !== text) window.__flood.notices.push(text);
        }).observe(document.body, { subtree: true, childList: true, characterData: true });
        // The banner may be gone by the click's end: the element still says what it was.
        const stop = (e) => e.target instanceof Element && e.target.closest('button.stop')?.textContent === 'СТОП';
        addEventListener('keydown', (e) => { if (e.isTrusted && [...e.key].length === 1) window.__flood.keys.push(e.key); }, true);
        addEventListener('mousedown', (e) => {
          window.__flood.pressed.push({ at: Date.now(), stop: stop(e), keys: window.__flood.keys.length });
        }, true);
        // After the banner's own handler: answered after its revocation.
        addEventListener('click', (e) => {
          if (!stop(e)) return;
          const seen = window.__flood;
          seen.answered = window.quorvaneHost.invoke('control_revoke', {}).then(() => ({ answered: Date.now(), keysThen: seen.keys.length }));
        });
        return true;
      })()`);
      // A press through X on the banner's text, which does nothing: from the press sent until the
      // page saw it.
      const pressText = async () => {
        const seen = await page.evaluate('window.__flood.pressed.length');
        const at = await xClick('.control-banner b');
        return (await h.waitFor(() => page.evaluate(`window.__flood.pressed[${seen}]?.at`), 'the press on the banner\'s text')) - at;
      };
      const idle = [];
      for (let i = 0; i < 5; i += 1) idle.push(await pressText());
      const sentAt = Date.now();
      await tab.evaluate((letters) => {
        const video = /** @type {HTMLVideoElement} */ (document.querySelector('.screen-panel video'));
        for (const key of letters) video.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      }, flood.letters);
      await h.waitFor(() => page.evaluate('window.__flood.keys.length > 0'), 'the first letter in the host\'s page');
      assert.deepEqual(await h.settle(page, 'platform_info'), { resolved: 'linux' });
      await h.sleep(Math.max(0, sentAt + 400 - Date.now()));
      // Presses from 0.4 s in, over the changes of the map that come meanwhile, then "СТОП".
      const flooded = [];
      for (let i = 0; i < 4; i += 1) flooded.push(await pressText());
      const clickedAt = await xClick('.control-banner button.stop');
      const stop = await h.waitFor(() => page.evaluate('window.__flood.answered'), 'the answer after "СТОП"');
      const press = await page.evaluate('window.__flood.pressed.find((p) => p.stop)');
      flooded.push(press.at - clickedAt);
      await h.waitFor(() => page.evaluate('window.__flood.notices.includes("Удалённое управление отключено")'), 'the notice in the host');
      await giveUp.waitFor({ state: 'detached' });
      // A key of the layout typed afterwards comes after whatever the host still typed.
      await run('xdotool', ['key', '0']);
      const keys = await h.waitFor(async () => {
        const all = await page.evaluate('window.__flood.keys');
        return all.at(-1) === '0' && all.slice(0, -1);
      }, 'the closing key in the host\'s page');
      const figures = `presses reached the page ${flooded.join(', ')} ms after they were sent, the last on "СТОП" `
        + `(unloaded ${idle.join(', ')} ms), answered ${stop.answered - clickedAt} ms after it; `
        + `${keys.length - press.keys} of ${keys.length} letters came after the press, ${keys.length - stop.keysThen} after the answer`;
      // Medians: the flood's own load, not one moment of a busy machine's, is what they compare.
      assert.ok(median(flooded) <= median(idle) + 300, figures);
      assert.ok(keys.length - stop.keysThen <= 8, figures);
      // The layout's letters come fast: the press is what the control times. After the press
      // comes at most what the host had been handed, while the revocation travels.
      if (flood.spare) assert.ok(keys.length - press.keys <= INPUTS_OUTSTANDING, figures);
      // In their order: what the sharer's page had no room for was dropped.
      let at = 0;
      for (const key of keys) at = flood.letters.indexOf(key, at) + 1 || Infinity;
      assert.ok(at <= flood.letters.length, `the letters out of order: ${keys.join('')}`);
      row.diagnostic(figures);
    });
  }

  // Hiding the host's window ends another one on both sides.
  await granted();
  await run('xdotool', ['windowactivate', '--sync', windowId]);
  await run('xdotool', ['key', '--clearmodifiers', 'alt+F4']);
  await h.waitFor(async () => (await h.visibleWindows(h.title)).length === 0, 'the window to hide');
  await h.waitFor(async () => !(await shows('.control-banner')), 'the banner gone in the hidden host');
  await giveUp.waitFor({ state: 'detached' });
});

// Last: it kills the host and starts it again.
test('after a kill -9 with every spare key code in use, a new host types "привет" under us, with Caps Lock on too',
  { skip: !textWindowExe && 'QUORVANE_TEXT_WINDOW_EXE is not set' }, async () => {
    await run('setxkbmap', ['-layout', 'us']);
    const field = await textWindow('quorvane-restart-target');
    /** @param {import('./harness.mjs').HostPage} on @param {string} text */
    const typeOn = async (on, text) => {
      const session = crypto.randomUUID();
      assert.deepEqual(await h.settle(on, 'control_grant', { session }), { resolved: null });
      for (const key of text) assert.deepEqual(await h.settle(on, 'control_input', { session, event: { kind: 'key', key } }), { resolved: null });
    };
    try {
      await typeOn(page, RUSSIAN);
      await h.waitFor(() => field.text() === RUSSIAN, () => `the letters in the text window (${field.text()})`);
      assert.equal(await freeKeyCodes(), 0);
      started.host.child.kill('SIGKILL');
      await started.host.exited;
      again = await h.launch(started.user, [], { flags: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'] });
      const page2 = await h.readyPage(again);
      await h.mainWindowShown();
      await field.focus();
      // The new host gives the codes back before its first remote input is typed.
      await typeOn(page2, 'привет');
      await h.waitFor(() => field.text().endsWith('привет'), () => `"привет" in the text window (${field.text()})`);
      assert.ok(await freeKeyCodes() > 0, 'a free key code after the first input');
      await run('xdotool', ['key', 'Caps_Lock']);
      await typeOn(page2, 'привет, Ok');
      await h.waitFor(() => field.text().endsWith('Ok'), () => `the second word in the text window (${field.text()})`);
      await run('xdotool', ['key', 'Caps_Lock']);
      assert.equal(field.text(), `${RUSSIAN}приветпривет, Ok`);
      page2.close();
    } finally {
      field.kill();
    }
  });

// @ts-check
// The main window and the tray of the real executable: hidden start, showing, hiding, quitting.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';
import { renderIcon } from '../../tools/iconrender/render.mjs';

let stopDesktop;
before(async () => { stopDesktop = await h.startDesktop(); });
after(async () => { await stopDesktop?.(); });

async function session(args) {
  const user = h.makeUser();
  const host = await h.launch(user, args);
  return {
    user,
    host,
    async end() {
      await host.stop();
      user.remove();
    },
  };
}

test('--background keeps the window hidden while the page runs; releasing the left button on the tray icon shows it', async () => {
  const s = await session(['--background']);
  try {
    const icon = await h.waitFor(() => h.trayIcon(), 'the tray icon');
    const page = await h.readyPage(s.host);
    assert.equal(await page.evaluate('window.quorvaneHost.invoke("platform_info")'), 'linux');
    assert.deepEqual(await h.visibleWindows(h.title), []);

    await h.mouse(icon, 'mousedown', 1);
    // The press reaches the program before the page answers this call.
    await page.evaluate('window.quorvaneHost.invoke("platform_info")');
    assert.deepEqual(await h.visibleWindows(h.title), [], 'a press alone shows nothing');
    await h.mouse(icon, 'mouseup', 1);
    const id = await h.mainWindowShown();

    const info = await h.windowInfo(id);
    assert.deepEqual([info.width, info.height], [1150, 760]);
    assert.match(await h.xprop(id, '_NET_WM_NAME'), /= "Quorvane — Test 0\.2\.8"/);
    assert.match(await h.xprop(id, 'WM_NORMAL_HINTS'), /program specified minimum size: 850 by 560/);
    // The window manager holds a smaller request to the minimum size.
    await h.xdotool('windowsize', id, 400, 300);
    await h.waitFor(async () => {
      const now = await h.windowInfo(id);
      return now.width === 850 && now.height === 560;
    }, 'the window to stop at 850 by 560');
    page.close();
  } finally {
    await s.end();
  }
});

for (const arg of ['--Background', '--background=1', '-background']) {
  test(`${arg} is not the background flag: the window shows at once`, async () => {
    const s = await session([arg]);
    try {
      await h.mainWindowShown();
    } finally {
      await s.end();
    }
  });
}

test('closing hides the window and tells the page; the tray hides again and quits with code 0', async () => {
  const s = await session([]);
  try {
    const id = await h.mainWindowShown();
    const icon = await h.waitFor(() => h.trayIcon(), 'the tray icon');
    const page = await h.readyPage(s.host);
    const hidden = await h.recordEvent(page, 'window-hidden');

    const close = async () => {
      await h.xdotool('windowactivate', '--sync', id);
      await h.xdotool('key', '--clearmodifiers', 'alt+F4');
      return Date.now();
    };
    let pressed = await close();
    // A press the busy desktop lost (the window still shown, the page told nothing) is repeated.
    await h.waitFor(async () => {
      if ((await h.visibleWindows(h.title)).length === 0) return true;
      if (Date.now() - pressed > 15_000 && (await hidden()).length === 0) pressed = await close();
      return false;
    }, 'the window to hide');
    await h.waitFor(async () => (await hidden()).length === 1, 'window-hidden');
    assert.deepEqual(await hidden(), [null]);
    assert.equal(s.host.child.exitCode, null, 'the program keeps running');

    await h.chooseTrayItem(icon, 1);  // "Свернуть в трей" on the hidden window
    await h.waitFor(async () => (await hidden()).length === 2, 'window-hidden again');
    assert.deepEqual(await hidden(), [null, null]);

    await h.chooseTrayItem(icon, 0);  // "Открыть Quorvane"
    await h.mainWindowShown();

    page.close();
    await h.chooseTrayItem(icon, 2);  // "Выйти"
    const { code } = await s.host.exited;
    assert.equal(code, 0);
  } finally {
    await s.end();
  }
});

test('the right button opens the menu without showing the window', async () => {
  const s = await session(['--background']);
  try {
    const icon = await h.waitFor(() => h.trayIcon(), 'the tray icon');
    await h.readyPage(s.host);
    const before = new Set(await h.visibleOfClass());
    await h.mouse(icon, 'click', 3);
    await h.waitFor(async () => (await h.visibleOfClass()).some((id) => !before.has(id)), 'the tray menu');
    assert.deepEqual(await h.visibleWindows(h.title), []);
    await h.xdotool('key', 'Escape');
  } finally {
    await s.end();
  }
});

/** The images of a window's _NET_WM_ICON: { width, height, argb } each. */
function iconImages(text) {
  const values = text.slice(text.indexOf('=') + 1).split(',').map((v) => Number(v.trim()));
  const images = [];
  for (let at = 0; at + 2 <= values.length;) {
    const [width, height] = values.slice(at, at + 2);
    images.push({ width, height, argb: values.slice(at + 2, at + 2 + width * height) });
    at += 2 + width * height;
  }
  return images;
}

test('the window carries the application icon, as the artwork draws at 32 pixels', async () => {
  const s = await session([]);
  try {
    const id = await h.mainWindowShown();
    const images = iconImages(await h.xprop(id, '-notype', '32c', '_NET_WM_ICON'));
    const icon = images.find((image) => image.width === 32 && image.height === 32);
    assert.ok(icon, `no 32 by 32 image among ${images.map((i) => `${i.width}x${i.height}`).join(', ')}`);
    const rgba = await renderIcon(32);
    // The image goes through Qt's premultiplied form: a pixel may move by a rounding step.
    let worst = 0;
    icon.argb.forEach((p, i) => {
      const got = [(p >>> 16) & 255, (p >>> 8) & 255, p & 255, p >>> 24];
      const want = /** @type {[number, number, number, number]} */ ([...rgba.subarray(i * 4, i * 4 + 4)]);
      // Colour matters only as far as the pixel is seen.
      const seen = want[3] / 255;
      for (let c = 0; c < 4; c += 1) worst = Math.max(worst, Math.abs(/** @type {number} */ (got[c]) - /** @type {number} */ (want[c])) * (c === 3 ? 1 : seen));
    });
    assert.ok(worst <= 3, `the window icon differs from the artwork by up to ${worst}`);
  } finally {
    await s.end();
  }
});

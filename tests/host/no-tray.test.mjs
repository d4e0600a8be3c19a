// @ts-check
// A desktop without a system tray (a plain GNOME session has none): the window is never hidden,
// only minimised, so the task bar always leads back to it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

let stopDesktop;
before(async () => { stopDesktop = await h.startDesktop({ tray: false }); });
after(async () => { await stopDesktop?.(); });

const NO_TRAY_LINE = /^no system tray: closing the window minimises it, and --background starts it minimised$/gm;

/** The main window (mapped or not) once the window manager lists it. */
async function listedMainWindow() {
  const listed = await h.taskList();
  return (await h.windowsByTitle(h.title)).find((id) => listed.includes(Number(id)));
}

/** Minimised: in the task list and iconic, by the window manager's state or the ICCCM one. */
async function minimised(id) {
  const state = await h.xprop(id, '_NET_WM_STATE', 'WM_STATE');
  return (await h.taskList()).includes(Number(id)) &&
    (state.includes('_NET_WM_STATE_HIDDEN') || /window state: Iconic/.test(state));
}

async function session(args) {
  const user = h.makeUser();
  const host = await h.launch(user, args);
  return { user, host, async end() { await host.stop(); user.remove(); } };
}

test('closing minimises the window, tells the page, and a second launch brings it forward', async () => {
  const s = await session([]);
  try {
    const id = await h.mainWindowShown();
    const page = await h.readyPage(s.host);
    const hidden = await h.recordEvent(page, 'window-hidden');
    assert.equal(s.host.stderr.match(NO_TRAY_LINE)?.length, 1, s.host.stderr);

    await h.xdotool('windowactivate', '--sync', id);
    await h.xdotool('key', '--clearmodifiers', 'alt+F4');
    await h.waitFor(() => minimised(id), 'the window to be minimised');
    await h.waitFor(async () => (await hidden()).length === 1, 'window-hidden');
    assert.equal(s.host.child.exitCode, null, 'the program keeps running');

    const second = await h.launch(s.user, [], { debug: false });
    assert.equal((await second.exited).code, 0);
    await h.waitFor(async () => (await h.visibleWindows(h.title)).includes(id) && !(await minimised(id)),
      'the window to come forward');
    page.close();
  } finally {
    await s.end();
  }
});

test('--background starts the window minimised while the page runs', async () => {
  const s = await session(['--background']);
  try {
    const id = await h.waitFor(listedMainWindow, 'the window in the task list');
    await h.waitFor(() => minimised(id), 'the window to be minimised');
    const page = await h.readyPage(s.host);
    assert.equal(await page.evaluate('window.quorvaneHost.invoke("platform_info")'), 'linux');
    assert.deepEqual(await h.visibleWindows(h.title), []);
    page.close();
  } finally {
    await s.end();
  }
});

test('a tray that comes later hides the window on close; when it goes, the hidden window comes back minimised', async () => {
  const s = await session([]);
  let stopTray;
  try {
    const id = await h.mainWindowShown();
    stopTray = await h.startTray();
    await h.waitFor(() => h.trayIcon(), 'the tray icon in the new tray');

    await h.xdotool('windowactivate', '--sync', id);
    await h.xdotool('key', '--clearmodifiers', 'alt+F4');
    await h.waitFor(async () => !(await h.taskList()).includes(Number(id)), 'the window to hide');

    await stopTray();
    stopTray = undefined;
    await h.waitFor(() => minimised(id), 'the window back minimised');
    await h.waitFor(() => s.host.stderr.match(NO_TRAY_LINE)?.length === 2, 'the missing tray logged again');
  } finally {
    await stopTray?.();
    await s.end();
  }
});

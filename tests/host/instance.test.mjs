// A second launch hands over to the running instance and ends with code 0.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

let stopDesktop;
before(async () => { stopDesktop = await h.startDesktop(); });
after(async () => { await stopDesktop?.(); });

test('a second launch shows the hidden or minimised window and exits 0 without a window or tray icon of its own', async () => {
  const user = h.makeUser();
  const first = await h.launch(user, ['--background']);
  try {
    await h.waitFor(() => h.trayIcon(), 'the tray icon');
    const page = await h.readyPage(first);
    

    const background = await h.launch(user, ['--background'], { debug: false });
    assert.equal((await background.exited).code, 0);
    await page.evaluate('window.quorvaneHost.invoke("platform_info")');
    assert.deepEqual(await h.visibleWindows(h.title), [], '--background changes nothing');

    const second = await h.launch(user, ['some', 'file'], { debug: false });
    assert.equal((await second.exited).code, 0);
    const id = await h.mainWindowShown();
    assert.equal((await h.trayIcons()).length, 1, 'no tray icon of its own');
    assert.equal((await h.windowsByTitle(h.title)).length, 1, 'no window of its own');

    await h.xdotool('windowminimize', '--sync', id);
    await h.waitFor(async () => (await h.visibleWindows(h.title)).length === 0, 'the window to minimise');
    const third = await h.launch(user, [], { debug: false });
    assert.equal((await third.exited).code, 0);
    await h.mainWindowShown();
    page.close();
  } finally {
    await first.stop();
    user.remove();
  }
});

test('of two launches at the same moment one serves and the other hands over', async () => {
  const user = h.makeUser();
  const launches = await Promise.all([h.launch(user, ['--background'], { debug: false }),
    h.launch(user, ['--background'], { debug: false })]);
  try {
    const first = await Promise.race(launches.map((l, i) => l.exited.then((r) => ({ i, code: r.code }))));
    assert.equal(first.code, 0);
    await h.waitFor(async () => (await h.trayIcons()).length === 1, 'the one tray icon');
    assert.equal(launches[1 - first.i].child.exitCode, null, 'the other keeps running');
  } finally {
    await Promise.all(launches.map((l) => l.stop()));
    user.remove();
  }
});

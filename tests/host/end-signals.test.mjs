// @ts-check
// The system's end signals take the tray's quit road: the page's storage is written out and the
// program ends with code 0.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

let stopDesktop;
before(async () => { stopDesktop = await h.startDesktop(); });
after(async () => { await stopDesktop?.(); });

for (const signal of /** @type {NodeJS.Signals[]} */ (['SIGTERM', 'SIGINT', 'SIGHUP'])) {
  test(`${signal} ends with code 0 and keeps a value the page wrote a second before`, async () => {
    const user = h.makeUser();
    let host;
    try {
      host = await h.launch(user, ['--background']);
      let page = await h.readyPage(host);
      const value = `written before ${signal} ${Date.now()}`;
      await page.evaluate(`localStorage.setItem("quorvane.endtest", ${JSON.stringify(value)}); true`);
      page.close();
      // Chromium writes local storage out in batches a few seconds apart; a second is inside one.
      await h.sleep(1000);
      host.child.kill(signal);
      const { code, signal: killedBy } = await host.exited;
      assert.deepEqual({ code, killedBy }, { code: 0, killedBy: null });

      host = await h.launch(user, ['--background']);
      page = await h.readyPage(host);
      assert.equal(await page.evaluate('localStorage.getItem("quorvane.endtest")'), value);
      page.close();
    } finally {
      await host?.stop();
      user.remove();
    }
  });
}

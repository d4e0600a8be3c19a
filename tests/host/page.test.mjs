// @ts-check
// The web view: one persistent profile kept outside the application cache folder, media
// granted to the application's own page, and the engine's own texts in the interface's language.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import * as h from './harness.mjs';

let stopDesktop;
before(async () => { stopDesktop = await h.startDesktop(); });
after(async () => { await stopDesktop?.(); });

test('local storage survives a restart and lives outside the application cache folder', async () => {
  const user = h.makeUser();
  let host;
  try {
    host = await h.launch(user, ['--background']);
    let page = await h.readyPage(host);
    await page.evaluate('localStorage.setItem("quorvane.hosttest", "kept"); true');
    page.close();
    // Quit through the tray, so the profile is written out as on a normal exit.
    await h.chooseTrayItem(await h.waitFor(() => h.trayIcon(), 'the tray icon'), 2);
    assert.equal((await host.exited).code, 0);

    host = await h.launch(user, ['--background']);
    page = await h.readyPage(host);
    assert.equal(await page.evaluate('localStorage.getItem("quorvane.hosttest")'), 'kept');
    page.close();
    await host.stop();

    assert.ok(existsSync(join(user.env.XDG_DATA_HOME, 'dev.quorvane.client', 'webview')));
    const cache = join(user.env.XDG_CACHE_HOME, 'dev.quorvane.client');
    const inCache = existsSync(cache) ? readdirSync(cache) : [];
    assert.deepEqual(inCache.filter((name) => /webview|webengine|storage/i.test(name)), []);
  } finally {
    // A host left running by a failed step would hold the desktop for the next tests.
    await host?.stop();
    user.remove();
  }
});

test('without a home or data folder the page runs and its storage is kept nowhere', async () => {
  const user = h.makeUser();
  const tmp = join(user.home, 'tmp');
  mkdirSync(tmp);
  Object.assign(user.env, { HOME: undefined, XDG_DATA_HOME: undefined, TMPDIR: tmp });
  let host;
  try {
    for (let run = 0; run < 2; run += 1) {
      host = await h.launch(user, ['--background']);
      const page = await h.readyPage(host);
      const kept = await page.evaluate('localStorage.getItem("quorvane.hosttest")');
      await page.evaluate('localStorage.setItem("quorvane.hosttest", "kept"); true');
      page.close();
      await h.chooseTrayItem(await h.waitFor(() => h.trayIcon(), 'the tray icon'), 2);
      assert.equal((await host.exited).code, 0);
      assert.equal(kept, null, `run ${run + 1} found what an earlier run stored`);
    }
    assert.deepEqual(readdirSync(tmp).filter((name) => /webview/i.test(name)), []);
  } finally {
    await host?.stop();
    user.remove();
  }
});

test('the application page gets the microphone without asking', async () => {
  const user = h.makeUser();
  const host = await h.launch(user, ['--background'], { flags: ['--use-fake-device-for-media-stream'] });
  try {
    const page = await h.readyPage(host);
    const tracks = await page.evaluate(`navigator.mediaDevices.getUserMedia({ audio: true })
      .then((s) => { const n = s.getAudioTracks().length; s.getTracks().forEach((t) => t.stop()); return n; })`);
    assert.equal(tracks, 1);
    page.close();
  } finally {
    await host.stop();
    user.remove();
  }
});

/** The texts of the nodes below `node`, user-agent shadow trees included, in document order. */
function shadowTexts(node) {
  const own = node.nodeType === 3 ? [node.nodeValue] : [];
  return [...own, ...[...(node.shadowRoots ?? []), ...(node.children ?? [])].flatMap(shadowTexts)];
}

test('on a desktop that runs in English the engine draws its own controls in Russian and asks for Russian', async () => {
  const user = h.makeUser();
  Object.assign(user.env, { LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', LANGUAGE: undefined });
  const host = await h.launch(user, ['--background']);
  try {
    const page = await h.readyPage(host);
    const languages = await page.evaluate('[navigator.language, ...navigator.languages]');
    // The file input the avatar section shows, drawn by the engine inside its own shadow tree.
    await page.evaluate(`(() => {
      const input = Object.assign(document.createElement('input'), { type: 'file', accept: 'image/*', id: 'language-probe' });
      document.body.appendChild(input);
      return true;
    })()`);
    // Described through the element itself: a node id from the whole document goes stale when
    // the page renders meanwhile.
    const { result } = await page.send('Runtime.evaluate', { expression: `document.getElementById('language-probe')` });
    const { node } = await page.send('DOM.describeNode', { objectId: result.objectId, depth: -1, pierce: true });
    const texts = shadowTexts(node).filter((text) => text.trim());
    assert.deepEqual({ languages, texts }, { languages: ['ru', 'ru'], texts: ['Выберите файл', 'Файл не выбран'] });
    page.close();
  } finally {
    await host.stop();
    user.remove();
  }
});

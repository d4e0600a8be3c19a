// @ts-check
// The host holds when its page misbehaves or dies: the page cannot leave its origin, and a
// renderer that ends is replaced by a fresh page, until it ends too often.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { closeSync, mkdirSync, openSync, rmSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import * as h from './harness.mjs';

const run = promisify(execFile);

let stopDesktop;
let user;
let host;
let page;
before(async () => {
  stopDesktop = await h.startDesktop();
  user = h.makeUser();
  host = await h.launch(user);
  page = await h.readyPage(host);
});
after(async () => {
  page?.close();
  await host?.stop();
  user?.remove();
  await stopDesktop?.();
});

// Something the page's document registered in the host, and its release.
const holdShortcut = () => page.evaluate(`window.quorvaneHost.invoke('plugin:global-shortcut|register',
  { shortcuts: ['Control+Alt+F9'], handler: new window.quorvaneHost.Channel(() => {}) }).then(() => true)`);
const releaseShortcut = () => h.settle(page, 'plugin:global-shortcut|unregister', { shortcuts: ['Control+Alt+F9'] });

/** @type {[string, RegExp][]} */
const refusals = [
  ['about:blank', /^(js: )?refused a navigation of the page to about:blank$/m],
  ['data:text/html,gone', /(refused a navigation of the page to|Not allowed to navigate top frame to data URL:) data:text\/html,gone$/m],
  ['https://example.org/elsewhere', /^refused a navigation of the page to https:\/\/example\.org\/elsewhere$/m],
];
// The page calls the host without pause and sends itself an event through the host each round
// in which its last one was delivered (or is 2 s on its way).
const keepCalling = async () => {
  await page.evaluate(`(async () => {
    const heard = window.__heard = { emitted: 0, heard: 0, sentAt: 0 };
    window.__unlisten?.();
    window.__unlisten = await window.quorvaneHost.listen('probe', () => { heard.heard += 1; });
    window.__emit = () => {
      if (heard.heard < heard.emitted && performance.now() - heard.sentAt < 2000) return;
      heard.emitted += 1;
      heard.sentAt = performance.now();
      window.quorvaneHost.invoke('plugin:event|emit', { event: 'probe', payload: heard.emitted }).catch(() => {});
    };
    return true;
  })()`);
  await h.keepCalling(page, { each: 'window.__emit()' });
};
const calls = () => page.evaluate('({ ...window.__calling, ...window.__heard })');

for (const [target, refusal] of refusals) {
  test(`a top-frame navigation to ${target.split(',')[0]} is refused and the page stays, with what it holds, every call answered and every event delivered`, async () => {
    // What the document registered stays its own: a refused navigation brings no new document.
    assert.equal(await holdShortcut(), true);
    await keepCalling();
    // A few times over: a refused load is short, and which calls are on their way as it starts
    // is a matter of timing.
    for (let n = 1; n <= 5; n += 1) {
      const stderrBefore = host.stderr.length;
      await page.evaluate(`(window.__stayed = ${JSON.stringify(target)}, true)`);
      await h.navigateWhileCalling(page, target);
      await h.waitFor(() => refusal.test(host.stderr.slice(stderrBefore)), `refusal ${n}`);
    }
    // The calls on their way when the load began, made during it and after it all settle.
    const refusedAt = (await calls()).made;
    await h.waitFor(async () => (await calls()).made > refusedAt + 50, 'calls after the refusal');
    await page.evaluate('(window.__calling.stop = true)');
    let seen;
    await h.waitFor(async () => { seen = await calls(); return seen.settled === seen.made && seen.heard === seen.emitted; },
      () => `every call settled and every event heard (${JSON.stringify(seen)})`, 20_000);
    // A navigation that went through would have replaced the document that holds the mark.
    assert.equal(await page.evaluate('window.__stayed'), target);
    assert.equal(await page.evaluate('location.origin'), 'quorvane://localhost');
    assert.equal(await page.evaluate('typeof window.quorvaneHost'), 'object');
    assert.deepEqual(await releaseShortcut(), { resolved: null });
  });
}

test('a document off the origin that gets past the checks gives way to the application page', async () => {
  await page.command('Page.navigate', { url: 'about:blank' });
  await h.waitFor(() => /^the page left its origin for about:blank; loading the application page again$/m.test(host.stderr),
    'the host to notice');
  page.close();
  page = await h.readyPage(host);
  assert.equal(await page.evaluate('location.origin'), 'quorvane://localhost');
});

test('a read too large for one answer is refused with its text, and the page goes on answering', async () => {
  const cache = join(user.env.XDG_CACHE_HOME, 'dev.quorvane.client');
  mkdirSync(cache, { recursive: true });
  const huge = join(cache, 'huge.bin');
  await run('truncate', ['-s', '256M', huge]);
  assert.deepEqual(await h.settle(page, 'plugin:fs|read_file', { path: huge }), {
    rejected: `failed to read file ${huge}: the file is 268435456 bytes, more than the 67108864 that one answer `
      + 'carries; read it in parts with open and read',
  });
  assert.deepEqual(await h.settle(page, 'plugin:app|name'), { resolved: 'Quorvane' });

  // 64 MiB arrives whole, as bytes.
  const large = join(cache, 'large.bin');
  await run('truncate', ['-s', '64M', large]);
  const fd = openSync(large, 'r+');
  writeSync(fd, Buffer.from('end'), 0, 3, 64 * 1024 * 1024 - 3);
  closeSync(fd);
  assert.deepEqual(await page.evaluate(`window.quorvaneHost.invoke('plugin:fs|read_file', { path: ${JSON.stringify(large)} })
    .then((v) => [Object.prototype.toString.call(v), v.length, String.fromCharCode(...v.subarray(v.length - 4))])`),
  ['[object Uint8Array]', 64 * 1024 * 1024, '\0end']);
  rmSync(huge);
  rmSync(large);
});

const shown = (p) => p.evaluate(`document.querySelector('.login-card, .app') !== null`);

test('a renderer killed with SIGKILL comes back to the sign-in page by itself', async () => {
  await h.waitFor(() => shown(page), 'the first page');
  const [renderer] = h.renderersOf(host.child.pid);
  assert.ok(renderer, 'the page has a render process');
  assert.equal(await holdShortcut(), true);
  page.close();
  process.kill(renderer, 'SIGKILL');
  page = await h.readyPage(host);
  await h.waitFor(() => shown(page), 'the sign-in page after the renderer ended');
  assert.deepEqual(await h.settle(page, 'plugin:app|name'), { resolved: 'Quorvane' }, 'the new page has the bridge');
  // What the ended page held went with it.
  assert.deepEqual(await releaseShortcut(), { rejected: 'Shortcut Control+Alt+F9 is not registered' });
  assert.match(host.stderr, /^the page's renderer ended \(killed, code 9\); loading the application page again$/m);
  assert.ok(!h.renderersOf(host.child.pid).includes(renderer));
  assert.equal(host.child.exitCode, null);
});

test('a third renderer end within a minute ends the host with the fatal report and code 101', async () => {
  page.close();
  process.kill(/** @type {number} */ (h.renderersOf(host.child.pid)[0]), 'SIGKILL');
  page = await h.readyPage(host);
  page.close();
  page = undefined;
  process.kill(/** @type {number} */ (h.renderersOf(host.child.pid)[0]), 'SIGKILL');
  const { code, stderr } = await host.exited;
  assert.equal(code, 101);
  assert.match(stderr, /^thread 'main' failed at .+:\d+:\nthe page's renderer ended 3 times within a minute; giving up$/m);
});

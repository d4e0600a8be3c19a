// @ts-check
// The shell services as the page reaches them inside the real host: the file-system and opener
// scopes, the save dialog, a global shortcut pressed through XTest, and the updater of a build
// whose endpoint is plain HTTP, which has updates off.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import * as h from './harness.mjs';

const origin = process.env.QUORVANE_SERVER_ORIGIN || 'http://127.0.0.1:8080';

let stopDesktop;
let user;
let host;
let page;
let cache;
let openLog;
before(async () => {
  stopDesktop = await h.startDesktop();
  user = h.makeUser();
  // The desktop's default handler, replaced by one that only writes down what it was given.
  const bin = join(user.home, 'bin');
  mkdirSync(bin);
  openLog = join(user.home, 'opened.log');
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${openLog}'\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  user.env.PATH = `${bin}:${process.env.PATH}`;
  cache = join(user.env.XDG_CACHE_HOME, 'dev.quorvane.client');
  mkdirSync(cache, { recursive: true });
  host = await h.launch(user, ['--background']);
  page = await h.readyPage(host);
});
after(async () => {
  page?.close();
  await host?.stop();
  user?.remove();
  await stopDesktop?.();
});

const call = (cmd, args = {}) => h.settle(page, cmd, args);
const opened = () => (existsSync(openLog) ? readFileSync(openLog, 'utf8') : '');
/** What read_file answers, as its type and its bytes. */
const readBytes = (path) => page.evaluate(`window.quorvaneHost.invoke('plugin:fs|read_file', { path: ${JSON.stringify(path)} })
  .then((v) => ({ type: Object.prototype.toString.call(v), bytes: Array.from(v) }))`);
const traversal = 'cannot traverse directory, rewrite the path without the use of `../`';

test('the file system admits the cache folder at any depth and refuses everything else', async () => {
  assert.deepEqual(await call('plugin:fs|exists', { path: cache }), { resolved: true });
  assert.deepEqual(await call('plugin:fs|mkdir', { path: 'a/b/c', options: { baseDir: 16, recursive: true } }),
    { resolved: null });
  assert.deepEqual(await call('plugin:fs|write_file', { path: 'a/b/c/f.bin', data: [1, 2, 3], options: { baseDir: 16 } }),
    { resolved: null });
  assert.deepEqual(readFileSync(join(cache, 'a/b/c/f.bin')), Buffer.from([1, 2, 3]));
  assert.deepEqual(await readBytes(join(cache, 'a/b/c/f.bin')), { type: '[object Uint8Array]', bytes: [1, 2, 3] });
  // Typed arrays cross as they are, whatever part of their buffer they view.
  assert.equal(await page.evaluate(`window.quorvaneHost.invoke('plugin:fs|write_file',
    { path: ${JSON.stringify(join(cache, 'a/b/c/g.bin'))}, data: new Uint8Array([9, 0, 255, 128, 7]).subarray(1, 4) })`), null);
  assert.deepEqual(readFileSync(join(cache, 'a/b/c/g.bin')), Buffer.from([0, 255, 128]));
  // Every length of the last Base64 group, both ways.
  for (let length = 0; length <= 7; length += 1) {
    const bytes = Array.from({ length }, (_, i) => 255 - i * 37);
    const file = join(cache, `a/b/c/len${length}.bin`);
    assert.equal(await page.evaluate(`window.quorvaneHost.invoke('plugin:fs|write_file',
      { path: ${JSON.stringify(file)}, data: new Uint8Array(${JSON.stringify(bytes)}) })`), null);
    assert.deepEqual(readFileSync(file), Buffer.from(bytes), `written, ${length} bytes`);
    assert.deepEqual(await readBytes(file), { type: '[object Uint8Array]', bytes }, `read, ${length} bytes`);
  }
  // Typed arrays leave the page as Base64 runs beside the call's text, which names each by its
  // place: a text equal to a run, before the bytes, stays text, and two arrays are two runs.
  const pieces = join(cache, 'a/b/c/кусок 😀.bin');
  const expected = Array.from({ length: 3000 }, (_, i) => (i * 13) & 255);
  assert.equal(await page.evaluate(`(() => {
    const data = new Uint8Array(${JSON.stringify(expected)});
    const twin = btoa(String.fromCharCode.apply(null, data));
    return window.quorvaneHost.invoke('plugin:fs|write_file',
      { note: twin, path: ${JSON.stringify(pieces)}, data, more: { quote: '"', part: data.subarray(0, 5) } });
  })()`), null);
  assert.deepEqual(readFileSync(pieces), Buffer.from(expected));

  const sibling = join(user.env.XDG_CACHE_HOME, 'dev.quorvane.client-other', 'x.txt');
  /** @type {[string, object, string][]} */
  const rows = [
    ['plugin:fs|write_text_file', { path: sibling, data: 'x' }, `forbidden path: ${sibling}`],
    ['plugin:fs|read_dir', { path: user.env.XDG_CACHE_HOME }, `forbidden path: ${user.env.XDG_CACHE_HOME}`],
    ['plugin:fs|read_text_file', { path: `${cache}/a/../../../../etc/hostname` }, traversal],
    ['plugin:fs|mkdir', { path: '../escape', options: { baseDir: 16 } }, traversal],
    ['plugin:fs|rename', { oldPath: join(cache, 'a/b/c/f.bin'), newPath: join(user.home, 'f.bin') },
      `forbidden path: ${join(user.home, 'f.bin')}`],
    ['plugin:fs|copy_file', { fromPath: '/etc/hostname', toPath: join(cache, 'h') }, 'forbidden path: /etc/hostname'],
  ];
  for (const [cmd, args, text] of rows) assert.deepEqual(await call(cmd, args), { rejected: text }, cmd);
  assert.equal(existsSync(sibling), false);
  assert.equal(existsSync(join(user.home, 'f.bin')), false);
  assert.equal(existsSync(join(cache, 'h')), false);
});

test('the opener opens the server releases, and nothing the compiled-in key does not verify', async () => {
  const release = `${origin}/releases/Quorvane-0.3.0.deb`;
  assert.deepEqual(await call('plugin:opener|open_url', { url: release }), { resolved: null });
  mkdirSync(join(cache, 'updates', 'sub'), { recursive: true });
  // A file the page could have written, with a signature the compiled-in key does not verify.
  const pkg = join(cache, 'updates', 'Quorvane-0.3.0.deb');
  writeFileSync(pkg, 'package');
  writeFileSync(`${pkg}.minisig`, 'untrusted comment: not a signature\n');

  /** @type {[string, object, string][]} */
  const rows = [
    ['plugin:opener|open_url'
, { url: 'https://example.com/releases/x' }, 'Not allowed to open url https://example.com/releases/x'],
    ['plugin:opener|open_url', { url: release, with: 'firefox' }, `Not allowed to open url ${release} with firefox`],
    ['plugin:opener|open_url', { url: `${origin}/releases/../../etc` }, `Not allowed to open url ${origin}/releases/../../etc`],
    ['plugin:opener|open_url', { url: `${origin}/releases/%2e%2e/api` }, `Not allowed to open url ${origin}/releases/%2e%2e/api`],
    ['plugin:opener|open_path', { path: join(cache, 'updates', 'sub', 'x.deb') },
      `Not allowed to open path ${join(cache, 'updates', 'sub', 'x.deb')}`],
    ['plugin:opener|open_path', { path: '/etc/hostname' }, 'Not allowed to open path /etc/hostname'],
    ['plugin:opener|open_path', { path: pkg }, `Not allowed to open path ${pkg}`],
  ];
  for (const [cmd, args, text] of rows) assert.deepEqual(await call(cmd, args), { rejected: text }, cmd);
  await h.waitFor(() => opened().includes(release), 'the admitted open');
  assert.doesNotMatch(opened(), /example\.com|hostname|sub\/x\.deb|\/etc|\/api/);
  assert.equal(opened().split('\n').includes(pkg), false);
});

test('a link that would open a new window goes to the opener, which opens only the releases', async () => {
  const allowed = `${origin}/releases/notes.html`;
  await page.evaluate(`(() => {
    for (const [id, href] of [['outside', 'https://example.org/elsewhere'], ['release', ${JSON.stringify(allowed)}]]) {
      const a = document.createElement('a');
      a.id = id; a.href = href; a.target = '_blank'; a.textContent = id;
      document.body.appendChild(a);
    }
    document.getElementById('outside').click();
    document.getElementById('release').click();
    return true;
  })()`);
  await h.waitFor(() => opened().includes(allowed), 'the release link to open');
  assert.doesNotMatch(opened(), /example\.org/);
  assert.match(await page.evaluate('location.href'), /^quorvane:\/\/localhost\//);
});

test('the save dialog admits exactly the picked file, and a cancelled dialog nothing', async () => {
  const downloads = join(user.home, 'Downloads');
  mkdirSync(downloads);
  const picked = join(downloads, 'received.bin');
  const beside = join(downloads, 'other.bin');
  assert.deepEqual(await call('plugin:fs|write_file', { path: picked, data: [1] }), { rejected: `forbidden path: ${picked}` });

  const title = 'Сохранить файл';
  await page.evaluate(`(window.__save = window.quorvaneHost.invoke('plugin:dialog|save',
    { options: { title: ${JSON.stringify(title)}, defaultPath: ${JSON.stringify(picked)} } }), true)`);
  const dialog = await h.waitFor(async () => (await h.visibleWindows(title))[0], 'the save dialog');
  await h.xdotool('windowactivate', '--sync', dialog);
  await h.xdotool('key', '--clearmodifiers', 'Return');
  assert.equal(await page.evaluate('window.__save'), picked);

  assert.deepEqual(await call('plugin:fs|write_file', { path: picked, data: [7, 8] }), { resolved: null });
  assert.deepEqual(readFileSync(picked), Buffer.from([7, 8]));
  assert.deepEqual(await call('plugin:fs|write_file', { path: beside, data: [1] }), { rejected: `forbidden path: ${beside}` });

  await page.evaluate(`(window.__save = window.quorvaneHost.invoke('plugin:dialog|save',
    { options: { title: ${JSON.stringify(title)}, defaultPath: ${JSON.stringify(beside)} } }), true)`);
  const second = await h.waitFor(async () => (await h.visibleWindows(title))[0], 'the second save dialog');
  await h.xdotool('windowactivate', '--sync', second);
  await h.xdotool('key', '--clearmodifiers', 'Escape');
  assert.equal(await page.evaluate('window.__save'), null);
  assert.deepEqual(await call('plugin:fs|write_file', { path: beside, data: [1] }), { rejected: `forbidden path: ${beside}` });
  assert.equal(existsSync(beside), false);
});

test('a global shortcut pressed and released reaches the page once each', async () => {
  const registered = await page.evaluate(`(() => {
    window.__keys = [];
    const channel = new window.quorvaneHost.Channel((m) => window.__keys.push(m));
    return window.quorvaneHost.invoke('plugin:global-shortcut|register',
      { shortcuts: ['Control+Shift+F7'], handler: channel }).then(() => 'ok', (e) => e);
  })()`);
  assert.equal(registered, 'ok');
  await h.xdotool('keydown', 'ctrl+shift+F7');
  await h.xdotool('keyup', 'F7');
  await h.xdotool('keyup', 'ctrl+shift');
  const keys = await h.waitFor(async () => {
    const got = await page.evaluate('window.__keys');
    return got.length >= 2 && got;
  }, 'the press and the release');
  assert.deepEqual(keys.map((k) => [k.state, k.shortcut]), [['Pressed', 'Control+Shift+F7'], ['Released', 'Control+Shift+F7']]);
  assert.equal(typeof keys[0].id, 'number');

  assert.deepEqual(await call('plugin:global-shortcut|register', { shortcuts: ['Control+Shift+F7'], handler: { __channel__: 1 } }),
    { rejected: 'сочетание Control+Shift+F7 уже назначено' });
  assert.deepEqual(await call('plugin:global-shortcut|register', { shortcuts: ['Control+'], handler: { __channel__: 1 } }),
    { rejected: 'сочетание «Control+» записано неверно' });
  assert.deepEqual(await call('plugin:global-shortcut|unregister', { shortcuts: ['Control+Shift+F7'] }), { resolved: null });
});

test('a build whose endpoint is not HTTPS has updates off and installs nothing',
  { skip: origin.startsWith('https:') && 'this build has an HTTPS server origin' }, async () => {
    assert.deepEqual(await call('plugin:updater|check'), { rejected: 'Обновления в этой сборке отключены' });
    assert.deepEqual(await call('plugin:updater|install', { rid: 12345 }), { rejected: 'resource id 12345 is invalid' });
  });

test('paths and application queries', async () => {
  assert.deepEqual(await call('plugin:path|resolve_directory', { directory: 16 }), { resolved: cache });
  assert.deepEqual(await call('plugin:path|join', { paths: [cache, 'updates/Quorvane-1.deb'] }),
    { resolved: join(cache, 'updates/Quorvane-1.deb') });
  assert.deepEqual(await call('plugin:app|name'), { resolved: 'Quorvane' });
  assert.deepEqual(await call('plugin:app|identifier'), { resolved: 'dev.quorvane.client' });
  assert.deepEqual(await call('plugin:tray|new'), { rejected: 'Command plugin:tray|new is not available on this platform' });
});

test('a reloaded page starts without the old page\'s shortcuts and can register them again', async () => {
  const register = () => page.evaluate(`(() => {
    window.__keys = [];
    const channel = new window.quorvaneHost.Channel((m) => window.__keys.push(m));
    return window.quorvaneHost.invoke('plugin:global-shortcut|register',
      { shortcuts: ['Alt+Shift+F6'], handler: channel }).then(() => 'ok', (e) => e);
  })()`);
  assert.equal(await register(), 'ok');
  await page.evaluate('location.reload(), true');
  await h.waitFor(() => page.evaluate('typeof window.quorvaneHost === "object" && document.readyState === "complete"'),
    'the reloaded page');
  assert.equal(await register(), 'ok');
  await h.xdotool('keydown', 'alt+shift+F6');
  await h.xdotool('keyup', 'F6');
  await h.xdotool('keyup', 'alt+shift');
  const keys = await h.waitFor(async () => {
    const got = await page.evaluate('window.__keys');
    return got.length >= 2 && got;
  }, 'the press and the release in the new page');
  assert.deepEqual(keys.map((k) => k.state), ['Pressed', 'Released']);
});

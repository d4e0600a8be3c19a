// @ts-check
// The page bridge inside the real host: admission, unknown names, arguments nested too deep,
// the served policy and the page staying on its origin.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as h from './harness.mjs';

let stopDesktop;
let user;
let host;
let page;
before(async () => {
  stopDesktop = await h.startDesktop();
  user = h.makeUser();
  host = await h.launch(user, ['--background']);
  page = await h.readyPage(host);
});
after(async () => {
  page?.close();
  await host?.stop();
  user?.remove();
  await stopDesktop?.();
});

const rejection = (cmd, args = {}) => h.settle(page, cmd, args);

test('calls are admitted by the grants and unknown names are refused', async () => {
  /** @type {[string, unknown][]} */
  const rows = [
    ['plugin:window|set_title', { rejected: 'Command plugin:window|set_title not allowed by ACL' }],
    ['plugin:nosuch|thing', { rejected: 'Command plugin:nosuch|thing not allowed by ACL' }],
    ['no_such_command', { rejected: 'Command no_such_command not found' }],
    ['plugin:window|title', { resolved: h.title }],
    ['plugin:window|is_visible', { resolved: false }],
    ['plugin:window|inner_size', { resolved: { width: 1150, height: 760 } }],
    ['plugin:window|get_all_windows', { resolved: ['main'] }],
    ['plugin:webview|get_all_webviews', { resolved: [{ label: 'main', windowLabel: 'main' }] }],
    ['plugin:webview|webview_size', { resolved: { width: 1150, height: 760 } }],
    ['platform_info', { resolved: 'linux' }],
    ['plugin:app|version', { resolved: h.version }],
  ];
  for (const [cmd, expected] of rows) assert.deepEqual(await rejection(cmd), expected, cmd);
});

// The page's own invoke cannot send these (its JSON.stringify stops first), but any script of
// the page can: it reads the key off JSON.stringify and writes the text itself, on a channel of
// its own.
test('arguments nested 100,000 and 1,000,000 deep are refused through both call forms, and the host goes on', async () => {
  const answers = await page.evaluate(`new Promise((resolve, reject) => {
    const plain = JSON.stringify;
    let key;
    let documentToken;
    JSON.stringify = function (value, ...rest) {
      if (value && typeof value.key === 'string') ({ key, document: documentToken } = value);
      return plain.call(JSON, value, ...rest);
    };
    window.quorvaneHost.invoke('platform_info').then(() => {
      JSON.stringify = plain;
      // A second channel takes the transport's messages; the page's own gets them back after.
      const transport = qt.webChannelTransport;
      const pageChannel = transport.onmessage;
      new QWebChannel(transport, (channel) => {
        const bridge = channel.objects.quorvaneBridge;
        const ids = [];
        const seen = [];
        bridge.message.connect((text) => {
          const m = JSON.parse(text);
          if (!ids.includes(m.id)) return;
          seen.push(m);
          if (seen.length < ids.length) return;
          transport.onmessage = pageChannel;
          resolve({ documentToken, seen: seen.sort((a, b) => a.id - b.id) });
        });
        let id = 525250;
        for (const depth of [100000, 1000000]) {
          for (const withRuns of [false, true]) {
            const text = '{"id":' + id + ',"cmd":"plugin:fs|write","key":' + plain(key) + ',"document":'
              + plain(documentToken) + ',"args":{"rid":1,"data":'
              + '['.repeat(depth) + '{"__bytes__":0}' + ']'.repeat(depth) + '}}';
            ids.push(id);
            id += 1;
            if (withRuns) bridge.callWithBytes(text, ['AAAA']); else bridge.call(text);
          }
        }
      });
    }, reject);
  })`);
  // Each answer names the document that called.
  assert.deepEqual(answers.seen, [525250, 525251, 525252, 525253].map((id) => ({
    kind: 'reply', id, document: answers.documentToken, ok: false, value: 'invalid call: the arguments nest deeper than 64 levels',
  })));
  assert.equal(await page.evaluate('window.quorvaneHost.invoke("platform_info")'), 'linux');
  assert.equal(host.child.exitCode, null);
  assert.equal(host.child.signalCode, null);
});

test('the page carries its policy as the first element of its head, and inline scripts do not run', async () => {
  const first = await page.evaluate('document.head.firstElementChild.outerHTML');
  assert.match(first, /^<meta http-equiv="Content-Security-Policy" content="default-src 'self'/);
  assert.match(first, /script-src 'self' 'wasm-unsafe-eval' 'sha256-/);
  const ran = await page.evaluate(`new Promise((resolve) => {
    window.__inline = false;
    const s = document.createElement('script');
    s.textContent = 'window.__inline = true';
    document.body.appendChild(s);
    setTimeout(() => resolve(window.__inline), 0);
  })`);
  assert.equal(ran, false);
});

test('the page does not navigate away from the application origin', async () => {
  await page.evaluate('location.href = "https://example.invalid/"; true');
  await page.evaluate('window.quorvaneHost.invoke("platform_info")');
  assert.match(await page.evaluate('location.href'), /^quorvane:\/\/localhost\//);
});

test('the file system reaches the application cache folder and nothing else', async () => {
  const cache = join(user.env.XDG_CACHE_HOME, 'dev.quorvane.client');
  mkdirSync(cache, { recursive: true });
  const file = join(cache, 'probe.txt');
  assert.deepEqual(await rejection('plugin:fs|write_text_file', { path: file, data: 'from the page' }), { resolved: null });
  assert.equal(readFileSync(file, 'utf8'), 'from the page');
  assert.deepEqual(await rejection('plugin:fs|read_text_file', { path: '/etc/hostname' }),
    { rejected: 'forbidden path: /etc/hostname' });
});

test('a call without the invoke key is refused, and frames get no bridge', async () => {
  const answers = await page.evaluate(`new Promise((resolve) => {
    new QWebChannel(qt.webChannelTransport, (channel) => {
      const bridge = channel.objects.quorvaneBridge;
      const seen = [];
      bridge.message.connect((text) => {
        const m = JSON.parse(text);
        if (m.id === 424242 || m.id === 424243) seen.push(m);
        if (seen.length === 2) resolve(seen.sort((a, b) => a.id - b.id));
      });
      bridge.call(JSON.stringify({ id: 424242, cmd: 'platform_info', args: {}, key: 'guessed' }));
      bridge.callWithBytes(JSON.stringify({ id: 424243, cmd: 'plugin:fs|write', args: { rid: 1, data: { __bytes__: 0 } }, key: 'guessed' }), ['AAAA']);
    });
  })`);
  assert.deepEqual(answers, [424242, 424243].map((id) => ({ kind: 'reply', id, document: null, ok: false, value: 'Invalid invoke key' })));

  const inFrame = await page.evaluate(`new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.onload = () => resolve(typeof frame.contentWindow.quorvaneHost);
    frame.src = '/index.html';
    document.body.appendChild(frame);
  })`);
  assert.equal(inFrame, 'undefined');
});

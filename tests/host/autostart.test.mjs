// @ts-check
// Start at login: the page switches the autostart entry, and the entry starts the program hidden.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, realpathSync, statSync, writeFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { join } from 'node:path';
import * as h from './harness.mjs';

let desktop;
before(async () => { desktop = await h.desktopWithServer(); });
after(async () => { await desktop?.stop(); });

/**
 * Reads the Exec value back into words: string escapes first, then the quoting rules.
 * @param {string} value
 */
function execWords(value) {
  const text = value.replace(/\\\\/g, '\\');
  const words = [];
  const re = /"((?:[^"\\]|\\.)*)"|(\S+)/g;
  for (let m; (m = re.exec(text));) words.push(m[1] !== undefined ? m[1].replace(/\\(.)/g, '$1') : /** @type {string} */ (m[2]));
  return words.map((w) => w.replace(/%%/g, '%'));
}

test('enable, is_enabled and disable write, read and remove the entry, which starts the program hidden', async () => {
  const user = h.makeUser();
  const entry = join(user.env.XDG_CONFIG_HOME, 'autostart', 'dev.quorvane.client.desktop');
  let host = await h.launch(user, []);
  try {
    await h.mainWindowShown();
    let page = await h.readyPage(host);
    const invoke = (cmd) => page.evaluate(`window.quorvaneHost.invoke(${JSON.stringify(cmd)})`);
    assert.equal(await invoke('plugin:autostart|is_enabled'), false);
    assert.equal(await invoke('plugin:autostart|enable'), null);
    assert.equal(await invoke('plugin:autostart|is_enabled'), true);
    const text = readFileSync(entry, 'utf8');
    const exec = /** @type {string} */ (/** @type {RegExpExecArray} */ (/^Exec=(.*)$/m.exec(text))[1]);
    const words = execWords(exec);
    assert.deepEqual(words, [realpathSync(h.hostExe), '--background']);
    // The entry names the application icon, installed in the user's icon theme.
    assert.match(text, /^Icon=dev\.quorvane\.client$/m);
    const icon = join(user.env.XDG_DATA_HOME, 'icons', 'hicolor', 'scalable', 'apps', 'dev.quorvane.client.svg');
    assert.deepEqual(readFileSync(icon), readFileSync(new URL('../../web/public/vanel.svg', import.meta.url)));
    page.close();
    const written = statSync(entry).ino;

    // Quit, then start the way the login session would.
    await host.stop();
    host = await h.launch(user, words.slice(1), { exe: words[0] });
    await h.waitFor(() => h.trayIcon(), 'the tray icon');
    page = await h.readyPage(host);
    assert.deepEqual(await h.visibleWindows(h.title), []);
    // At start-up the page applies an enabled start at login again, rewriting the entry; the
    // switch below comes after that, as a user's would.
    await h.waitFor(() => statSync(entry).ino !== written, 'the start-up to apply the entry again');

    const again = (cmd) => page.evaluate(`window.quorvaneHost.invoke(${JSON.stringify(cmd)})`);
    assert.equal(await again('plugin:autostart|disable'), null);
    assert.equal(existsSync(entry), false);
    assert.equal(await again('plugin:autostart|is_enabled'), false);
    page.close();
  } finally {
    await host.stop();
    user.remove();
  }
});

// gdb, attached to the running host, kills it as it is about to rename the written temporary
// over the entry: where a kill leaves a temporary behind.
test('killed with SIGKILL in the middle of writing the entry, the host leaves a temporary that the next start removes', async () => {
  const user = h.makeUser();
  const folder = join(user.env.XDG_CONFIG_HOME, 'autostart');
  const entry = join(folder, 'dev.quorvane.client.desktop');
  let host = await h.launch(user, ['--background']);
  try {
    const page = await h.readyPage(host);
    const ready = join(user.home, 'gdb-ready');
    const debuggerRun = spawn('gdb', ['-p', String(host.child.pid), '-batch', '-nx', '-ex', 'handle all nostop noprint pass',
      '-ex', `break rename if $_streq((char*)$rsi, ${JSON.stringify(entry)})`, '-ex', `shell touch ${ready}`,
      '-ex', 'continue', '-ex', 'kill'], { stdio: 'ignore' });
    const ended = once(debuggerRun, 'exit');
    await h.waitFor(() => existsSync(ready), 'gdb to hold the rename of the entry');
    page.evaluate(`window.quorvaneHost.invoke('plugin:autostart|enable')`).catch(() => {});
    assert.equal((await host.exited).signal, 'SIGKILL');
    page.close();
    await ended;
    const left = readdirSync(folder);
    assert.equal(left.length, 1, JSON.stringify(left));
    assert.match(/** @type {string} */ (left[0]), /^\.dev\.quorvane\.client\.desktop\.[A-Za-z0-9]{6}$/);

    host = await h.launch(user, ['--background']);
    await h.readyPage(host);
    await h.waitFor(() => readdirSync(folder).length === 0, 'the next start to remove the temporary');
  } finally {
    await host.stop();
    user.remove();
  }
});

/**
 * Starts the program again for `user`, who is still signed in through the kept token; answers
 * it once its main page is there.
 * @param {h.User} user
 */
async function startSignedIn(user) {
  const host = await h.launch(user);
  const page = await h.readyPage(host);
  const wait = await h.reportingWait(host, page);
  await wait(() => page.evaluate('document.querySelector(".app") !== null'), 'the main page after the start');
  return { host, page, wait };
}

test('the settings button writes the entry, a restart shows it on, and switching off removes it', async () => {
  const { user, host, page, stop } = await h.userHost();
  let again;
  try {
    const entry = join(user.env.XDG_CONFIG_HOME, 'autostart', 'dev.quorvane.client.desktop');
    const wait = await h.reportingWait(host, page);
    await h.register(page, 'autostart-user', wait);
    const button = (p) => p.evaluate(`document.querySelector('.settings-page .setting-row button')?.textContent ?? null`);
    const openSettings = (p) => p.evaluate(`(document.querySelector('.rail button[title="Настройки"]').click(), true)`);
    await openSettings(page);
    await wait(async () => (await button(page)) === 'Выключено', 'the switch off');
    assert.equal(existsSync(entry), false);
    assert.ok(await h.clickText(page, '.settings-page .setting-row button', 'Выключено'));
    await wait(async () => (await button(page)) === 'Включено', 'the switch on');
    assert.deepEqual(execWords(/** @type {string} */ (/** @type {RegExpExecArray} */ (/^Exec=(.*)$/m.exec(readFileSync(entry, 'utf8')))[1])),
 [realpathSync(h.hostExe), '--background']);

    const written = statSync(entry).ino;

    // The same user starts the program again, still signed in through the kept token.
    page.close();
    await host.stop();
    const restarted = await startSignedIn(user);
    again = restarted.host;
    const { page: next, wait: waitNext } = restarted;
    await openSettings(next);
    await waitNext(async () => (await button(next)) === 'Включено', 'the switch on after the restart');
    await waitNext(() => statSync(entry).ino !== written, 'the start-up to apply the entry again');
    assert.ok(await h.clickText(next, '.settings-page .setting-row button', 'Включено'));
    await waitNext(async () => (await button(next)) === 'Выключено', 'the switch off again');
    assert.equal(existsSync(entry), false);
    next.close();
  } finally {
    await again?.stop();
    await stop();
  }
});

// The desktop's own start-up settings switch the entry off in place: GNOME writes
// X-GNOME-Autostart-enabled=false, XFCE (and the XDG rule) Hidden=true.
for (const [desktopName, markOff] of /** @type {[string, (text: string) => string][]} */ ([
  ['GNOME', (text) => text.replace('X-GNOME-Autostart-enabled=true', 'X-GNOME-Autostart-enabled=false')],
  ['XFCE', (text) => `${text}Hidden=true\n`],
])) {
  test(`an entry that ${desktopName} switched off stays off over a start, and the settings button turns it on`, async () => {
    const { user, host, page, stop } = await h.userHost();
    let again;
    try {
      const entry = join(user.env.XDG_CONFIG_HOME, 'autostart', 'dev.quorvane.client.desktop');
      const wait = await h.reportingWait(host, page);
      await h.register(page, `autostart-${desktopName.toLowerCase()}`, wait);
      assert.deepEqual(await h.settle(page, 'plugin:autostart|enable'), { resolved: null });
      const off = markOff(readFileSync(entry, 'utf8'));
      writeFileSync(entry, off);
      page.close();
      await host.stop();

      const restarted = await startSignedIn(user);
      again = restarted.host;
      const { page: next, wait: waitNext } = restarted;
      // Calls are answered in turn: after these two, the page's own start-up check has had its
      // answer and made any call that answer leads to.
      assert.deepEqual(await h.settle(next, 'plugin:autostart|is_enabled'), { resolved: false });
      assert.deepEqual(await h.settle(next, 'plugin:autostart|is_enabled'), { resolved: false });
      assert.equal(readFileSync(entry, 'utf8'), off);
      await next.evaluate(`(document.querySelector('.rail button[title="Настройки"]').click(), true)`);
      const button = () => next.evaluate(`document.querySelector('.settings-page .setting-row button')?.textContent ?? null`);
      await waitNext(async () => (await button()) === 'Выключено', 'the switch off');
      assert.ok(await h.clickText(next, '.settings-page .setting-row button', 'Выключено'));
      await waitNext(async () => (await button()) === 'Включено', 'the switch on');
      const on = readFileSync(entry, 'utf8');
      assert.match(on, /^X-GNOME-Autostart-enabled=true$/m);
      assert.doesNotMatch(on, /^Hidden=/m);
      assert.deepEqual(await h.settle(next, 'plugin:autostart|is_enabled'), { resolved: true });
      next.close();
    } finally {
      await again?.stop();
      await stop();
    }
  });
}

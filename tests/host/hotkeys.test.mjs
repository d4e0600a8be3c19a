// @ts-check
// The call combinations inside the real host, signed in to the development server: one that
// another X client already holds is refused and served by the window, a held combination
// pressed through XTest while another window has the focus acts once per press, and the
// push-to-talk key held through XTest lets a Chromium peer hear the host's microphone for the
// whole hold, while the keys typed meanwhile still reach the focused program; and the hotkey
// fields leave Tab and Shift+Tab to the focus.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import * as h from './harness.mjs';
import { wav } from '../browser/audio-page.mjs';
import { launchBrowser, signInPage } from '../browser/harness.mjs';
import { HEARD_RMS, concealedBetween, hearsWithin, levelsSince, loudest, measureReceivedVoices, slicePeaks } from '../browser/voice-levels.mjs';

const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
const grabber = process.env.QUORVANE_KEY_GRABBER_EXE;
const js = (value) => JSON.stringify(value);
const run = promisify(execFile);

let desktop;
before(async () => { desktop = await h.desktopWithServer(); });
after(async () => { await desktop?.stop(); });

/** Another X client holding Control+Shift+H; `stop()` ends it and with it the grab. */
async function holdHangUpKey() {
  const child = spawn(/** @type {string} */ (grabber), ['h', 'control', 'shift'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const [line] = await once(child.stdout, 'data');
  assert.equal(String(line), 'grabbed\n');
  const exited = once(child, 'exit');
  return async () => {
    child.kill();
    await exited;
  };
}

/**
 * A signed-in host whose user owns a community and has joined its voice room; `audio` is stored
 * as the host page's audio record before the page loads again, `flags` go to its Chromium.
 * @param {string} username
 * @param {{ audio?: object, flags?: string[] }} [options]
 */
async function inVoiceRoom(username, { audio, flags = [] } = {}) {
  const started = await h.userHost(() => ({ flags }));
  const { host, page } = started;
  try {
    if (audio) {
      await page.evaluate(`(localStorage.setItem('quorvane.audio', ${js(JSON.stringify(audio))}),
        window.beforeReload = true, location.reload(), true)`);
      await h.waitFor(() => page.evaluate('window.beforeReload === undefined && typeof window.quorvaneHost === "object"'),
        'the page loaded again');
    }
    const wait = await h.reportingWait(host, page);
    await h.register(page, username, wait);
    const { token } = await h.serverApi('/api/auth/login', null, { username, password: 'host-password-1' });
    const { id: communityId } = await h.serverApi('/api/communities', token, { name: 'Клавиши' });
    const rail = '.rail button[aria-label="Сервер Клавиши"]';
    await wait(() => page.evaluate(`document.querySelector(${js(rail)}) !== null`), 'the community on the rail');
    await page.evaluate(`(document.querySelector(${js(rail)}).click(), true)`);
    const joined = () => page.evaluate(`document.querySelector('.active-connection') !== null`);
    const join = async () => {
      await wait(() => h.clickText(page, '.sidebar .channel', 'Голосовой'), 'the voice room');
      await wait(joined, 'the voice room joined');
    };
    await join();
    return { ...started, token, communityId, wait, joined, join };
  } catch (failure) {
    await started.stop();
    throw failure;
  }
}

test('a combination another X client holds is refused with the section\'s message and served by the window',
  { skip: !grabber && 'QUORVANE_KEY_GRABBER_EXE is not set' }, async () => {
    const release = await holdHangUpKey();
    let started;
    try {
      started = await inVoiceRoom('hotkey-taken');
      const { page, wait, joined } = started;
      // The start-up's refusal came while no section was shown: a save rebuilds the bindings.
      await page.evaluate(`(document.querySelector('.rail button[title="Настройки"]').click(), true)`);
      await wait(() => h.clickText(page, '.hotkey-settings button', 'Сохранить сочетания'), 'the hotkey section');
      const status = () => page.evaluate(`document.querySelector('.hotkey-settings [role="status"]')?.textContent ?? ''`);
      await wait(async () => (await status()).startsWith('Глобальное'), 'the refusal in the section');
      assert.equal(await status(), 'Глобальное сочетание недоступно: Control+Shift+H: другая программа уже заняла '
        + 'Control+Shift+H. Оно будет работать только в окне приложения.');
      assert.ok(await h.clickText(page, '.settings-page button', 'Назад к чату'));

      // Once the other client lets go, the key reaches the focused window, whose handler serves it.
      await release();
      const id = await h.mainWindowShown();
      await h.xdotool('windowactivate', '--sync', id);
      assert.equal(await joined(), true);
      await h.xdotool('key', 'ctrl+shift+h');
      await wait(async () => !(await joined()), 'the voice room left through the window\'s key');
    } finally {
      await release();
      await started?.stop();
    }
  });

test('in the host\'s Chromium 102 Tab and Shift+Tab typed through XTest move between the hotkey fields, Control+Tab is captured', async () => {
  const started = await h.userHost();
  try {
    const { host, page } = started;
    const wait = await h.reportingWait(host, page);
    await h.register(page, 'hotkey-tabs', wait);
    await page.evaluate(`(document.querySelector('.rail button[title="Настройки"]').click(), true)`);
    await wait(() => page.evaluate(`document.querySelector('.hotkey-settings input') !== null`), 'the hotkey section');
    const id = await h.mainWindowShown();
    await h.xdotool('windowactivate', '--sync', id);
    const fields = () => page.evaluate(`[...document.querySelectorAll('.hotkey-settings input')].map((f) => f.value).join(' ')`);
    const focusedField = () => page.evaluate(`document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent`);
    const defaults = 'Control+Shift+M Control+Shift+D Control+Shift+H';
    await page.evaluate(`(document.querySelector('.hotkey-settings input').focus(), true)`);
    await h.xdotool('key', 'Tab');
    await wait(async () => (await focusedField()) === 'Включить / выключить звук', 'Tab on to the next field');
    await h.xdotool('key', 'Tab');
    await wait(async () => (await focusedField()) === 'Завершить звонок', 'Tab on to the last field');
    await h.xdotool('key', 'Tab');
    await wait(async () => (await focusedField()) === 'Сохранить сочетания', 'Tab on to the save button');
    await h.xdotool('key', 'shift+Tab');
    await wait(async () => (await focusedField()) === 'Завершить звонок', 'Shift+Tab back');
    await h.xdotool('key', 'shift+Tab');
    await wait(async () => (await focusedField()) === 'Включить / выключить звук', 'Shift+Tab back again');
    assert.equal(await fields(), defaults);
    await h.xdotool('key', 'ctrl+Tab');
    await wait(async () => (await fields()) !== defaults, 'Control+Tab captured');
    assert.equal(await fields(), 'Control+Shift+M Control+Tab Control+Shift+H');
    assert.equal(await focusedField(), 'Включить / выключить звук');
  } finally {
    await started.stop();
  }
});

/**
 * Waits until no X client holds the combination: another one can grab it, and lets it go at once.
 * @param {string} keysym
 */
async function letGo(keysym) {
  await h.waitFor(async () => {
    const child = spawn(/** @type {string} */ (grabber), [keysym, 'control', 'shift'], { stdio: ['ignore', 'pipe', 'ignore'] });
    const exited = once(child, 'exit');
    const [held] = await Promise.race([once(child.stdout, 'data'), exited.then(() => [''])]);
    child.kill();
    await exited;
    return String(held) === 'grabbed\n';
  }, `Control+Shift+${keysym.toUpperCase()} let go by the host`);
}

const railLabel = (page, nth) => page.evaluate(`document.querySelectorAll('.rail-audio')[${nth}].getAttribute('aria-label')`);

test('in a hotkey field clicked through X, the assigned combinations typed through XTest are recorded and do not act',
  { skip: !grabber && 'QUORVANE_KEY_GRABBER_EXE is not set' }, async () => {
    const started = await inVoiceRoom('hotkey-field', { flags: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'] });
    try {
      const { page, wait } = started;
      assert.equal(await railLabel(page, 0), 'Включить микрофон');
      assert.equal(await railLabel(page, 1), 'Выключить звук');
      await page.evaluate(`(document.querySelector('.rail button[title="Настройки"]').click(), true)`);
      const field = '.hotkey-settings input[aria-label="Завершить звонок"]';
      await wait(() => page.evaluate(`document.querySelector(${js(field)}) !== null`), 'the hotkey section');
      const id = await h.mainWindowShown();
      await h.xdotool('windowactivate', '--sync', id);
      // The user scrolls to the section first.
      const box = await page.evaluate(`(() => {
        document.querySelector(${js(field)}).scrollIntoView({ block: 'center' });
        const r = document.querySelector(${js(field)}).getBoundingClientRect();
        return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
      })()`);
      await h.xdotool('mousemove', '--window', id, ...box.map(String));
      await h.xdotool('click', '1');
      await wait(() => page.evaluate(`document.activeElement === document.querySelector(${js(field)})`), 'the field focused');
      const value = () => page.evaluate(`document.querySelector(${js(field)}).value`);
      for (const [keysym, recorded] of /** @type {[string, string][]} */ ([['m', 'Control+Shift+M'], ['d', 'Control+Shift+D']])) {
        await letGo(keysym);
        await h.xdotool('key', `ctrl+shift+${keysym}`);
        await wait(async () => (await value()) === recorded, () => `${recorded} in the field`);
      }
      assert.equal(await railLabel(page, 0), 'Включить микрофон', 'the microphone as it was');
      assert.equal(await railLabel(page, 1), 'Выключить звук', 'the sound as it was');
      // Out of the field the combinations act again (nothing was saved: the stored ones).
      await h.xdotool('key', 'Tab');
      await wait(() => page.evaluate(`document.activeElement?.textContent === 'Сохранить сочетания'`), 'the save button focused');
      await h.xdotool('key', 'ctrl+shift+d');
      await wait(async () => (await railLabel(page, 1)) === 'Включить звук', 'the sound off by its combination');
    } finally {
      await started.stop();
    }
  });

/** Another program's window, focused; `stop()` ends the program. */
async function focusOtherWindow() {
  const child = spawn('xmessage', ['-name', 'quorvane-other', '-title', 'другое окно', 'другое окно'], { stdio: 'ignore' });
  const exited = once(child, 'exit');
  const id = await h.waitFor(async () => (await h.visibleWindows('другое окно'))[0], 'the other window');
  await h.xdotool('windowactivate', '--sync', id);
  return { id, stop: async () => { child.kill(); await exited; } };
}

const focused = async () => (await run('xdotool', ['getwindowfocus'])).stdout.trim();

test('with another window focused, the hang-up combination held through XTest leaves the voice room once per press', async () => {
  const started = await inVoiceRoom('hotkey-held');
  let other;
  try {
    const { wait, joined, join } = started;
    other = await focusOtherWindow();
    assert.equal(await focused(), other.id);
    await h.xdotool('keydown', 'ctrl+shift+h');
    try {
      await wait(async () => !(await joined()), 'the voice room left through the global key');
      // Back in the room while the combination stays down: the held key's repeats act no more.
      await join();
      await h.sleep(1500);
      assert.equal(await joined(), true, 'a held combination acts once');
      assert.equal(await focused(), other.id);
    } finally {
      await h.xdotool('keyup', 'ctrl+shift+h');
    }
    await h.xdotool('key', 'ctrl+shift+h');
    await wait(async () => !(await joined()), 'the voice room left by the next press');
  } finally {
    await other?.stop();
    await started.stop();
  }
});

const soundLabel = (page) => page.evaluate(`document.querySelectorAll('.bottom-controls .left-controls button')[1].textContent`);

test('with another window focused, the deafen combination held through XTest flips the sound once per press', async () => {
  const started = await inVoiceRoom('hotkey-deafen');
  let other;
  try {
    const { page, wait } = started;
    assert.equal(await soundLabel(page), 'Звук включён');
    other = await focusOtherWindow();
    await h.xdotool('keydown', 'ctrl+shift+d');
    try {
      await wait(async () => (await soundLabel(page)) === 'Звук выключен', 'the sound off through the global key');
      await h.sleep(1500);
      assert.equal(await soundLabel(page), 'Звук выключен', 'a held combination flips once');
      assert.equal(await focused(), other.id);
    } finally {
      await h.xdotool('keyup', 'ctrl+shift+d');
    }
    await h.xdotool('key', 'ctrl+shift+d');
    await wait(async () => (await soundLabel(page)) === 'Звук включён', 'the sound on by the next press');
    assert.equal(await focused(), other.id);
  } finally {
    await other?.stop();
    await started.stop();
  }
});

// A reload as the engine starts it when a renderer is replaced or the page is reloaded: calls of
// the old page still on their way after the new one's load began (here the page's own three
// registrations, sent again and again until the old page goes) must not take the combinations
// from the new page.
test('reloaded ten times while registrations are on their way, the three combinations act in each new page', async () => {
  const started = await inVoiceRoom('hotkey-reload', { flags: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'] });
  const { host } = started;
  let { page } = started;
  let other;
  try {
    const rail = '.rail button[aria-label="Сервер Клавиши"]';
    for (let round = 1; round <= 10; round += 1) {
      const where = `reload ${round}`;
      // Registrations without pause, at most a few dozen unsettled: a flood without bound would
      // only queue in the page and starve the host's main thread on a busy machine.
      await page.evaluate(`(() => {
        window.__beforeTheReload = true;
        let unsettled = 0;
        const again = () => {
          while (unsettled < 30) {
            for (const shortcut of ['Control+Shift+M', 'Control+Shift+D', 'Control+Shift+H']) {
              unsettled += 1;
              window.quorvaneHost.invoke('plugin:global-shortcut|register',
                { shortcuts: [shortcut], handler: new window.quorvaneHost.Channel(() => {}) })
                .catch(() => {}).finally(() => { unsettled -= 1; });
            }
          }
          setTimeout(again, 0);
        };
        again();
        return true;
      })()`);
      await page.send('Page.reload');
      page.close();
      page = await h.readyPage(host, 'window.__beforeTheReload === undefined');
      const wait = await h.reportingWait(host, page);
      // What the page shows meanwhile goes into the failure: the sign-in screen, or the connection's state.
      let shown;
      await wait(async () => (shown = await page.evaluate(`document.querySelector(${js(rail)}) !== null
        || (document.querySelector('.login-card') ? 'the sign-in screen' : document.querySelector('.sidebar .connection')?.textContent ?? 'no connection line')`)) === true,
      () => `${where}: signed in again (${shown})`);
      await page.evaluate(`(document.querySelector(${js(rail)}).click(), true)`);
      const joined = () => page.evaluate(`document.querySelector('.active-connection') !== null`);
      if (!(await joined())) {
        await wait(() => h.clickText(page, '.sidebar .channel', 'Голосовой'), `${where}: the voice room`);
        await wait(joined, `${where}: the voice room joined`);
      }
      other = await focusOtherWindow();
      const micWas = await railLabel(page, 0);
      await h.xdotool('key', 'ctrl+shift+m');
      await wait(async () => (await railLabel(page, 0)) !== micWas, `${where}: the microphone switched by its combination`);
      await h.xdotool('key', 'ctrl+shift+d');
      await wait(async () => (await railLabel(page, 1)) === 'Включить звук', `${where}: the sound off by its combination`);
      await h.xdotool('key', 'ctrl+shift+d');
      await wait(async () => (await railLabel(page, 1)) === 'Выключить звук', `${where}: the sound on again`);
      await h.xdotool('key', 'ctrl+shift+h');
      await wait(async () => !(await joined()), `${where}: the voice room left by its combination`);
      await other.stop();
      other = undefined;
    }
  } finally {
    await other?.stop();
    page.close();
    await started.stop();
  }
});

/** A Chromium page signed in as a new member of the host user's community, in its voice room. */
async function peerInVoiceRoom(browser, host, username) {
  const member = await h.serverApi('/api/auth/register', null, { username, password: 'host-password-1' });
  const { code } = await h.serverApi(`/api/communities/${host.communityId}/invite`, host.token, {});
  await h.serverApi('/api/communities/join', member.token, { code });
  const context = await browser.newContext();
  await context.addInitScript(measureReceivedVoices);
  const peer = await context.newPage();
  await signInPage(peer, origin.origin, username, 'host-password-1');
  await peer.getByRole('button', { name: 'Сервер Клавиши' }).click();
  await peer.locator('.sidebar .channel', { hasText: 'Голосовой' }).click();
  await peer.locator('.active-connection').waitFor();
  return peer;
}

/** A Chromium peer in the voice room that hears the host, whose microphone is then turned on. */
async function listeningPeer(browser, started, username) {
  const { page, wait } = started;
  const peer = await peerInVoiceRoom(browser, started, username);
  await wait(() => h.clickText(page, '.bottom-controls button', 'Микрофон выключен'), 'the microphone button');
  await wait(() => page.evaluate(`document.querySelector('.ptt-button')?.disabled === false`), 'the microphone on');
  await peer.waitForFunction(() => window.receivedVoices > 0);
  return peer;
}

test('with the host\'s microphone on in push-to-talk, a Chromium peer hears it only while F8 is held through XTest', async () => {
  const started = await inVoiceRoom('hotkey-talker', {
    audio: { mode: 'ptt', pttKey: 'F8' }, flags: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
  });
  const browser = await launchBrowser(['--autoplay-policy=no-user-gesture-required', '--disable-features=WebRtcHideLocalIpsWithMdns']);
  let other;
  try {
    const { page, wait } = started;
    const peer = await listeningPeer(browser, started, 'hotkey-listener');
    other = await focusOtherWindow();
    const talking = () => page.evaluate(`document.querySelector('.ptt-button').textContent`);

    assert.ok(await loudest(peer) < HEARD_RMS, 'silent before the key');
    await h.xdotool('keydown', 'F8');
    try {
      await wait(async () => (await talking()) === 'Говорите…', 'the global key pressed');
      assert.ok(await hearsWithin(peer, 8), 'heard while F8 is held');
      assert.equal(await focused(), other.id);
    } finally {
      await h.xdotool('keyup', 'F8');
    }
    await wait(async () => (await talking()) === 'Удерживать для разговора', 'the global key released');
    // The sound still in flight, which a busy receiver's jitter buffer can hold for seconds,
    // may arrive; then a full listen must be silent.
    await wait(async () => await loudest(peer) < HEARD_RMS, 'silence after the release');
  } finally {
    await other?.stop();
    await browser.close();
    await started.stop();
  }
});

/** xev's window, focused, and what it printed; `stop()` ends it. */
async function focusXev() {
  const child = spawn('xev', ['-name', 'quorvane-xev', '-geometry', '300x200+40+40'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let printed = '';
  child.stdout.on('data', (d) => { printed += d; });
  const exited = once(child, 'exit');
  const id = await h.waitFor(async () => (await h.visibleWindows('quorvane-xev'))[0], 'the xev window');
  await h.xdotool('windowactivate', '--sync', id);
  return { id, events: () => h.xevEvents(printed), stop: async () => { child.kill(); await exited; } };
}

/** The "Pressed" and "Released" states the host sends the page on its channels, from now on, in order. */
async function recordShortcutStates(page) {
  await page.evaluate(`(() => {
    const transport = window.qt.webChannelTransport;
    const deliver = transport.onmessage;
    window.__shortcutStates = [];
    transport.onmessage = (event) => {
      try {
        const frame = typeof event.data === 'string' ? JSON.parse(event.data) : event.data;
        for (const arg of frame.args || []) {
          const message = typeof arg === 'string' ? JSON.parse(arg) : null;
          const state = message && message.kind === 'channel' && message.message ? message.message.state : undefined;
          if (state === 'Pressed' || state === 'Released') window.__shortcutStates.push(state);
        }
      } catch (_) {}
      deliver.call(transport, event);
    };
    return true;
  })()`);
  return () => page.evaluate('window.__shortcutStates');
}

/** xev's key events for `names`, as "press a", "release a". */
const keysOf = (events, names) => events.map((e) => e.split(' ')).filter(([, name]) => names.includes(name))
  .map(([kind, name]) => `${kind} ${name}`);

/**
 * The push-to-talk button's labels from now on, each change as it shows: the page's own view of
 * every press and release, whatever pressed.
 */
async function recordTalk(page) {
  await page.evaluate(`(() => {
    const button = document.querySelector('.ptt-button');
    let shown = button.textContent;
    window.__talk = [];
    new MutationObserver(() => {
      if (button.textContent !== shown) window.__talk.push(shown = button.textContent);
    }).observe(button, { childList: true, characterData: true, subtree: true });
    return true;
  })()`);
  return () => page.evaluate('window.__talk.splice(0)');
}

const HOLD_MS = 3_000;

/**
 * Holds F8 for 3 s through XTest, with `modifiers` held around it and `typed` typed half a second
 * in; answers the peer's level trace around the hold and the time it surely held (Date.now()
 * times: from the press's return to the release's start, whatever a busy machine adds around
 * starting the key tool).
 * @param {import('playwright-core').Page} peer
 * @param {{ typed?: string[], modifiers?: string[] }} [options]
 */
async function holdF8(peer, { typed = [], modifiers = [] } = {}) {
  const from = Date.now();
  for (const modifier of modifiers) await h.xdotool('keydown', modifier);
  await h.xdotool('keydown', 'F8');
  const down = Date.now();
  let up = down;
  try {
    await h.sleep(500);
    if (typed.length > 0) await h.xdotool('key', ...typed);
    // The hold's length is what is measured, not a wait for something.
    await h.sleep(Math.max(0, down + HOLD_MS - Date.now()));
  } finally {
    up = Date.now();
    await h.xdotool('keyup', 'F8');
    for (const modifier of [...modifiers].reverse()) await h.xdotool('keyup', modifier);
  }
  // What the peer heard: the sound comes after the way's delay (seconds, on two loaded cores),
  // so until it has been still for a second after the release, 8 s at the most.
  for (;;) {
    await h.sleep(250);
    const levels = await levelsSince(peer, from);
    const lastHeard = levels.filter(([t, level]) => t >= down && level > HEARD_RMS).at(-1)?.[0];
    if ((lastHeard !== undefined && Date.now() > Math.max(up, lastHeard) + 1_000) || Date.now() > up + 8_000) {
      return { levels, concealed: await peer.evaluate((time) => window.concealedSince(time), from - 1_000), down, up };
    }
  }
}

/**
 * The peer heard the host after the press, and then in every 0.2 s of a stretch as long as the
 * hold, but for at most three slices in which its sound did not come in time on the way (the
 * peer made up for missing sound then, as two loaded cores may make it): a gate that shut
 * during the hold sends silence, which the peer takes in time.
 */
function assertHeardThroughout({ levels, concealed, down, up }, where) {
  // The way to the peer takes what a busy machine makes of it (seconds, on two loaded cores), so
  // the sound is followed from when it first came: a key acted on late, or only now and then,
  // leaves slices of the hold silent.
  const onset = levels.find(([t, level]) => t >= down && level > HEARD_RMS)?.[0];
  assert.ok(onset !== undefined, `${where}: heard after the press`);
  // Every slice of the hold, moved by the way's delay; the last one may straddle the release.
  const peaks = slicePeaks(levels, onset, onset + (up - down) - 200);
  const counts = peaks.map((_, i) => levels.filter(([t]) => t >= onset + i * 200 && t < onset + (i + 1) * 200).length);
  const late = peaks.map((peak, i) => peak <= HEARD_RMS && concealedBetween(concealed, onset + i * 200 - 300, onset + (i + 1) * 200 + 300));
  const heard = peaks.every((peak, i) => peak > HEARD_RMS || late[i]) && late.filter(Boolean).length <= 3;
  assert.ok(peaks.length >= 13 && heard, `${where}: peaks per 0.2 s ${peaks.map((p, i) => p.toFixed(3) + (late[i] ? ' (late on the way)' : ''))}`
    + ` (onset ${onset - down} ms, samples per slice ${counts})`);
}

/** A host in a voice room talking in push-to-talk on F8 with a steady tone, and a peer hearing it. */
async function talkingHost(username, run) {
  const dir = mkdtempSync(join(tmpdir(), 'quorvane-tone-'));
  const tone = join(dir, 'tone.wav');
  // A steady tone the host's fake microphone plays over and over.
  writeFileSync(tone, wav(10, (i) => 0.3 * Math.sin((2 * Math.PI * 440 * i) / 48_000)));
  const started = await inVoiceRoom(username, {
    audio: { mode: 'ptt', pttKey: 'F8', denoiser: 'off', autoLevel: false },
    flags: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', `--use-file-for-fake-audio-capture=${tone}`],
  });
  const browser = await launchBrowser(['--autoplay-policy=no-user-gesture-required', '--disable-features=WebRtcHideLocalIpsWithMdns']);
  try {
    const { page, wait } = started;
    const peer = await listeningPeer(browser, started, `${username}-listener`);
    await peer.evaluate(() => window.watchConcealment());
    const states = await recordShortcutStates(page);
    const talk = await recordTalk(page);
    const talking = () => page.evaluate(`document.querySelector('.ptt-button').textContent`);
    assert.ok(await loudest(peer) < HEARD_RMS, 'silent before the key');
    /** One hold, heard throughout, with one press and one release on the host's channel and in the page. */
    const hold = async (where, options) => {
      assertHeardThroughout(await holdF8(peer, options), where);
      await wait(async () => (await talking()) === 'Удерживать для разговора', `${where}: talking over`);
      assert.deepEqual(await talk(), ['Говорите…', 'Удерживать для разговора'], `${where}: the page's presses and releases`);
      await wait(async () => (await states()).length >= 2, `${where}: the release on the page's channel`);
      assert.deepEqual(await states(), ['Pressed', 'Released'], `${where}: the host's states`);
      await page.evaluate('window.__shortcutStates.splice(0)');
      await wait(async () => await loudest(peer) < HEARD_RMS, `${where}: silence after the release`);
    };
    await run({ page, wait, hold });
  } finally {
    await browser.close();
    await started.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

test('F8 held three times for 3 s in the host\'s window, with the message field focused and with nothing focused: a peer hears every 0.2 s of each hold, and the page talks once per hold', async () => {
  await talkingHost('ptt-window', async ({ page, hold }) => {
    const main = await h.mainWindowShown();
    await h.xdotool('windowactivate', '--sync', main);
    const field = '.compose input';
    await h.waitFor(() => page.evaluate(`document.querySelector(${js(field)})?.disabled === false`), 'the message field');
    await page.evaluate(`(document.querySelector(${js(field)}).focus(), true)`);
    for (let i = 1; i <= 3; i += 1) await hold(`the message field, hold ${i}`);
    assert.equal(await page.evaluate(`document.activeElement === document.querySelector(${js(field)})`), true);
    await page.evaluate('(document.activeElement.blur(), true)');
    for (let i = 1; i <= 3; i += 1) await hold(`nothing focused, hold ${i}`);
    assert.equal(await page.evaluate('document.activeElement === document.body'), true);
    assert.equal(await focused(), main);
  });
});

test('F8 held for 3 s with xev focused, alone and with Shift held: a peer hears every 0.2 s of each hold, and xev gets every key', async () => {
  let xev;
  try {
    await talkingHost('ptt-xev', async ({ wait, hold }) => {
      xev = await focusXev();
      await hold('xev', { typed: ['a', 'b', 'space'] });
      await hold('xev with Shift held', { modifiers: ['shift'] });
      await wait(() => xev.events().filter((e) => e.startsWith('release F8')).length > 0 && xev.events().at(-1)?.startsWith('release Shift'),
        'the last release in xev');
      const events = xev.events();
      assert.deepEqual(keysOf(events, ['a', 'b', 'space']), ['press a', 'release a', 'press b', 'release b', 'press space', 'release space']);
      const f8 = keysOf(events, ['F8', 'Shift_L']);
      assert.deepEqual([f8[0], f8.at(-1)], ['press F8', 'release Shift_L']);
      assert.deepEqual(h.keysLeftDown(events), []);
      assert.equal(await focused(), xev.id);
    });
  } finally {
    await xev?.stop();
  }
});

test('with F8 registered, what is typed into the sign-in field while F8 is held reaches it, and the page gets one press and one release', async () => {
  const started = await h.userHost();
  try {
    const { host, page } = started;
    const wait = await h.reportingWait(host, page);
    const field = '.login-card input[autocomplete="username"]';
    await wait(() => page.evaluate(`document.querySelector(${js(field)}) !== null`), 'the sign-in screen');
    await page.evaluate(`(window.__states = [], window.quorvaneHost.invoke('plugin:global-shortcut|register',
      { shortcuts: ['F8'], handler: new window.quorvaneHost.Channel((m) => window.__states.push(m.state)) }))`);
    const id = await h.mainWindowShown();
    await h.xdotool('windowactivate', '--sync', id);
    await page.evaluate(`(document.querySelector(${js(field)}).focus(), true)`);
    await h.xdotool('type', 'ab');
    await h.xdotool('keydown', 'F8');
    try {
      await wait(async () => (await page.evaluate('window.__states.length')) === 1, 'the press on the page\'s channel');
      await h.xdotool('type', 'cd');
    } finally {
      await h.xdotool('keyup', 'F8');
    }
    await h.xdotool('type', 'ef');
    await wait(async () => (await page.evaluate(`document.querySelector(${js(field)}).value.length`)) >= 6, 'six letters typed');
    assert.equal(await page.evaluate(`document.querySelector(${js(field)}).value`), 'abcdef');
    await wait(async () => (await page.evaluate('window.__states.length')) === 2, 'the release on the page\'s channel');
    assert.deepEqual(await page.evaluate('window.__states'), ['Pressed', 'Released']);
    assert.equal(await focused(), id);
  } finally {
    await started.stop();
  }
});

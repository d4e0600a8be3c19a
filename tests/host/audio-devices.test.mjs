// @ts-check
// The audio section inside the real host (Chromium 102) with the real devices of a private sound
// server, two sinks and two sources: each device is listed once, with no entry for the engine's
// "default" alias, and a chosen device is stored and shown as chosen; chosen ones stay chosen over
// a restart and a page reload, whose documents get new device ids from the engine: the room's
// microphone records from the chosen source and the peers' voices play on the chosen sink.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';
import { startSoundServer } from './sound-server.mjs';
import { launchBrowser } from '../browser/harness.mjs';
import { buildMeshPage, removeMeshPage } from '../browser/mesh-page.mjs';

const SINKS = [{ name: 'speakers', description: 'Колонки' }, { name: 'headphones', description: 'Наушники' }];
// Null sources all read "Null Input": the lists tell them apart by their ids.
const SOURCES = ['headset', 'lapel'];
const origin = new URL(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080');
const PASSWORD = 'host-password-1';
// Silence in a sink reads 0; the fake microphone's beep, levelled, reads far above this.
const HEARD_RMS = 300;

let dir;
let sound;
let started;
/** @type {h.Host | undefined} */
let restarted;
let page;
let browser;

before(async () => {
  dir = await buildMeshPage();
  sound = await startSoundServer({ sinks: SINKS, sources: SOURCES });
  started = await h.hostWithServer({ dist: dir, prepare: (user) => { user.env.PULSE_SERVER = sound.server; } });
  ({ page } = started);
  browser = await launchBrowser(['--autoplay-policy=no-user-gesture-required', '--disable-features=WebRtcHideLocalIpsWithMdns']);
});

after(async () => {
  await browser?.close();
  // The host ends before the sound server it plays into.
  await restarted?.stop();
  await started?.stop();
  await sound?.stop();
  if (dir) await removeMeshPage(dir);
});

const js = (value) => JSON.stringify(value);
const select = (label) => `[...document.querySelectorAll('.settings-grid label')].find((l) => l.textContent.startsWith(${js(label)})).querySelector('select')`;
/** @returns {Promise<[string, string][]>} each option's text and value */
const listed = (label) => page.evaluate(`[...${select(label)}.options].map((o) => [o.textContent, o.value])`);
const chosen = (label) => page.evaluate(`[${select(label)}.value, ${select(label)}.selectedOptions[0].textContent]`);
const toggleSettings = () => page.evaluate(`(document.querySelector('.topbar button[title="Настройки"]').click(), true)`);
const stored = () => page.evaluate(`(({ inputId, outputId }) => [inputId, outputId])(JSON.parse(localStorage.getItem('quorvane.audio')))`);
/** The settings page's audio section, once its lists hold the labelled devices. */
const openAudioSection = async () => {
  await toggleSettings();
  await h.waitFor(() => page.evaluate(`document.querySelector('.audio-settings') !== null`), 'the audio section');
};
const labelledOutputs = () => h.waitFor(async () => {
  const list = await listed('Устройство вывода');
  return list.some(([text]) => text === 'Колонки') ? list : null;
}, 'the output list with its labels');
// The system's devices are picked as the user does.
const pick = (label, value) => page.evaluate(`(() => {
  const element = ${select(label)};
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(element, ${js(value)});
  element.dispatchEvent(new Event('change', { bubbles: true }));
  return true;
})()`);
/**
 * Picks the entries `at` of both lists, applies them and finds their ids stored; answers the ids.
 * @param {[string, string][]} inputs
 * @param {[string, string][]} outputs
 * @param {number} at
 */
const chooseAndApply = async (inputs, outputs, at) => {
  const [, input] = /** @type {[string, string]} */ (inputs[at]);
  const [, output] = /** @type {[string, string]} */ (outputs[at]);
  await pick('Микрофон', input);
  await pick('Устройство вывода', output);
  await h.clickText(page, 'button', 'Применить');
  await h.waitFor(() => page.evaluate(`document.querySelector('.audio-settings p[role="status"]')?.textContent === 'Настройки применены'`), 'the settings applied');
  assert.deepEqual(await stored(), [input, output]);
  return { input, output };
};

test('inside the host with a sound server: each real device once, no alias, and a chosen one stays chosen', async () => {
  await h.register(page, 'hostdevices');
  await openAudioSection();
  await h.clickText(page, 'button', 'Разрешить микрофон и обновить устройства');
  const outputs = await labelledOutputs();
  assert.deepEqual(outputs.map(([text]) => text), ['По умолчанию системы', 'Колонки', 'Наушники']);
  const inputs = await listed('Микрофон');
  assert.deepEqual(inputs.map(([text]) => text), ['По умолчанию', 'Null Input', 'Null Input']);
  const ids = [...inputs.slice(1), ...outputs.slice(1)].map(([, value]) => value);
  assert.ok(ids.every((value) => value !== '' && value !== 'default'), ids.join(', '));
  assert.equal(new Set(ids).size, 4);

  // The system's default devices are picked on purpose: the alias stood for them.
  const { input, output } = await chooseAndApply(inputs, outputs, 1);

  await toggleSettings();
  await h.waitFor(() => page.evaluate(`document.querySelector('.audio-settings') === null`), 'the settings closed');
  await toggleSettings();
  await h.waitFor(async () => (await listed('Устройство вывода')).length === 3, 'the devices listed again');
  assert.deepEqual(await chosen('Микрофон'), [input, 'Null Input']);
  assert.deepEqual(await chosen('Устройство вывода'), [output, 'Колонки']);
  await toggleSettings();
});

/** The room both sides meet in, made by the second test. */
let room;
const shows = (selector) => page.evaluate(`document.querySelector(${js(selector)}) !== null`);
/** The host's own microphone button shows `label`. */
const micButton = (label) => page.evaluate(`[...document.querySelectorAll('.bottom-controls button')].some((b) => b.textContent.trim() === ${js(label)})`);
/** The host joins the voice room, its microphone off. */
const enterRoom = async (when) => {
  await h.waitFor(() => shows('.rail button[aria-label="Сервер Звук"]'), `${when}: the community on the rail`);
  await page.evaluate(`(document.querySelector('.rail button[aria-label="Сервер Звук"]').click(), true)`);
  await h.waitFor(() => shows('.sidebar .channel'), `${when}: the channels`);
  await h.clickText(page, '.sidebar .channel', 'Голосовой');
  await h.waitFor(() => micButton('Микрофон выключен'), `${when}: the microphone button`);
};
/** The host's microphone on; a microphone that fails says so in a passing message. */
const turnMicOn = async (when) => {
  await h.clickText(page, '.bottom-controls button', 'Микрофон выключен');
  const toast = await h.waitFor(async () => {
    const shown = await page.evaluate(`document.querySelector('.toast')?.textContent ?? ''`);
    if (shown.startsWith('Микрофон:')) return shown;
    return (await micButton('Микрофон включён')) && 'on';
  }, `${when}: the microphone on`);
  assert.equal(toast, 'on', when);
};
/** The sources the host records from now, the sinks' monitors aside. */
const hostSources = async () => [...new Set((await sound.recordedSources()).filter((name) => !name.endsWith('.monitor')))].join(', ');
/** The peer's page in the room, its microphone (the fake beep) on when `talking`. */
const peerInRoom = async (talking) => {
  const web = await (await browser.newContext()).newPage();
  await web.goto(`${origin.origin}/index.html`);
  await web.waitForFunction(() => typeof window.startVoice === 'function');
  await web.evaluate((start) => window.startVoice(start.token, start.roomId), { token: room.guest.token, roomId: room.roomId });
  const talk = async () => {
    await web.waitForFunction(() => window.session.roomId !== '');
    assert.equal(await web.evaluate(() => window.media.toggleMic()), true, 'the peer\'s microphone on');
    return true;
  };
  if (talking) await talk();
  return { web, talk, connected: () => web.waitForFunction((peerId) => window.media.peers.get(peerId)?.pc.connectionState === 'connected', room.hostId) };
};
/** From now on the page keeps every passing message it shows. */
const watchToasts = () => page.evaluate(`(() => {
    window.toasts = [];
    const shown = new WeakMap();
    new MutationObserver(() => {
      for (const toast of document.querySelectorAll('.toast')) {
        if (shown.get(toast) !== toast.textContent) window.toasts.push(toast.textContent);
        shown.set(toast, toast.textContent);
      }
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
    return true;
  })()`);
/** The program ends by SIGTERM and starts again on the same profile and keyring; the page keeps its passing messages. */
const restart = async () => {
  await (restarted ?? started.host).stop();
  restarted = await h.launch(started.user);
  page = await h.readyPage(restarted);
  await h.waitFor(() => page.evaluate('document.querySelector(".app") !== null'), 'the main page after the restart');
  await watchToasts();
};
/** Every passing message shown since the start, in order. */
const toasts = async () => /** @type {string[]} */ (await page.evaluate('window.toasts'));
// A sink that plays nothing reads 0; the voice reads far above this.
const SILENT_RMS = 30;
/** The peer is heard on `sink`. */
const hears = (sink, when) => sound.heard(HEARD_RMS, sink).catch((failure) => { throw new Error(`${when}: ${failure.message}`); });
/** The peer plays on `sink` alone, over two seconds of the other. */
const playsOn = async (sink, when) => {
  const other = sink === 'headphones' ? 'speakers' : 'headphones';
  await hears(sink, when);
  const stray = await sound.loudest(other, 2_000);
  assert.ok(stray < SILENT_RMS, `${when}: ${other} silent (${stray})`);
};

test('the second source and sink, chosen, are the room\'s microphone and the voices\' output after a restart and a reload', async () => {
  await openAudioSection();
  const outputs = await labelledOutputs();
  const { input } = await chooseAndApply(await listed('Микрофон'), outputs, 2);
  await toggleSettings();

  const api = h.serverApi;
  const mine = await api('/api/auth/login', null, { username: 'hostdevices', password: PASSWORD });
  const { id } = await api('/api/communities', mine.token, { name: 'Звук' });
  const { code } = await api(`/api/communities/${id}/invite`, mine.token, {});
  const guest = await api('/api/auth/register', null, { username: 'webdevices', password: PASSWORD });
  await api('/api/communities/join', guest.token, { code });
  const roomId = (await api('/api/bootstrap', guest.token)).rooms.find((entry) => entry.kind === 'voice' && entry.community_id === id).id;
  room = { guest, roomId, hostId: (await api('/api/bootstrap', mine.token)).user.id };

  await restart();
  const { web, talk, connected } = await peerInRoom(false);
  let micOn = false;

  /** The host joins the room with its microphone on: it records from the chosen source alone and plays the peer on the chosen sink. */
  const joinedOnChosenDevices = async (when) => {
    await enterRoom(when);
    await turnMicOn(when);
    let sources = '';
    await h.waitFor(async () => {
      sources = await hostSources();
      return sources === 'lapel';
    }, () => `${when}: the host recording from the chosen source alone (it records from: ${sources})`);
    await connected();
    if (!micOn) micOn = await talk();
    assert.ok(await sound.heard(HEARD_RMS, 'headphones') > HEARD_RMS, `${when}: the peer heard on the chosen sink`);
  };
  await joinedOnChosenDevices('after the restart');
  await openAudioSection();
  await h.waitFor(async () => (await chosen('Устройство вывода'))[1] === 'Наушники', () => 'the chosen output shown');
  const [inputNow, inputShown] = await chosen('Микрофон');
  assert.equal(inputShown, 'Null Input');
  // The engine gave the devices new ids; the page found its choice again and stored the new ones.
  assert.deepEqual(await stored(), [inputNow, (await chosen('Устройство вывода'))[0]]);
  assert.equal((await listed('Микрофон'))[2]?.[1], inputNow);
  assert.notEqual(inputNow, input);
  await toggleSettings();

  await page.evaluate('window.beforeReload = true');
  await page.send('Page.reload');
  page = await h.readyPage(/** @type {h.Host} */ (restarted), `window.beforeReload === undefined && document.querySelector(".app") !== null`);
  await watchToasts();
  await joinedOnChosenDevices('after a reload');
  await web.context().close();
});

// Before a capture in the document the engine refuses every chosen output id with a SecurityError.
const ORDERS = [
  { order: 'the peer talking before the host joins, the host\'s microphone on afterwards', mode: 'open', peerFirst: true, mic: true },
  { order: 'the host\'s microphone never on, the peer talking once the host joined', mode: 'open', peerFirst: false, mic: false },
  { order: 'push-to-talk, the key never pressed, the peer talking first', mode: 'ptt', peerFirst: true, mic: true },
];
for (const { order, mode, peerFirst, mic } of ORDERS) {
  test(`the chosen output plays the voices after a restart: ${order}`, async () => {
    await openAudioSection();
    await pick('Активация микрофона', mode);
    await h.clickText(page, 'button', 'Применить');
    await h.waitFor(() => page.evaluate(`document.querySelector('.audio-settings p[role="status"]')?.textContent === 'Настройки применены'`), 'the mode applied');
    await restart();
    const { web, talk, connected } = await peerInRoom(peerFirst);
    await enterRoom(order);
    if (mic) await turnMicOn(order);
    await connected();
    if (!peerFirst) await talk();
    await playsOn('headphones', order);
    if (mic) assert.equal(await hostSources(), 'lapel');
    assert.deepEqual(await toasts(), [], order);
    await web.context().close();
  });
}

const GONE_OUTPUT = 'Выбранное устройство вывода «Наушники» не найдено. Подключите его или выберите другое в настройках звука.';
const LOST_MIC = 'Выбранный микрофон «Null Input» отключён, микрофон выключен. Подключите его или выберите другой в настройках звука.';
/**
 * Chromium keeps an output stream it stopped for five seconds and opens no new one on that
 * device meanwhile; the sound server moved the gone device's streams to the default sink. The
 * device is plugged back in once the host let go of them.
 * @param {string[]} streams
 */
const letGo = (streams) => h.waitFor(async () => (await sound.playbackOn()).every((index) => !streams.includes(index)),
  'the host letting go of the streams of the unplugged output');
/** A passing message that says `text` (a failure's text may come after its name). */
const naming = (text) => (shown) => shown.endsWith(text);

test('a chosen output unplugged around a re-join: the voices on the default output, said once, and back on it when plugged in', async () => {
  const { web, connected } = await peerInRoom(true);
  await connected();
  await playsOn('headphones', 'in the room');
  await page.evaluate(`(document.querySelector('button[title="Отключиться от канала"]').click(), true)`);
  await h.waitFor(async () => !(await shows('button[title="Отключиться от канала"]')), 'the room left');
  let held = await sound.playbackOn('headphones');
  await sound.unplug('headphones');
  await enterRoom('joined again without the chosen output');
  await connected();
  await hears('speakers', 'the voices on the default output meanwhile');
  let shown = [];
  await h.waitFor(async () => (shown = await toasts()).some(naming(GONE_OUTPUT)), () => `the missing output named (shown: ${shown.join(' | ')})`);
  await letGo(held);
  await sound.plug('headphones');
  await playsOn('headphones', 'plugged in again, without a re-join');
  assert.equal((await toasts()).filter(naming(GONE_OUTPUT)).length, 1, 'said once');

  // The settings, open meanwhile, mark it as soon as it goes and list it again when it is back.
  await openAudioSection();
  held = await sound.playbackOn('headphones');
  await sound.unplug('headphones');
  await h.waitFor(async () => (await chosen('Устройство вывода'))[1] === 'Наушники (не подключено)', 'the gone output marked');
  await hears('speakers', 'the voices on the default output while unplugged in the call');
  await letGo(held);
  await sound.plug('headphones');
  await h.waitFor(async () => (await chosen('Устройство вывода'))[1] === 'Наушники', 'the output listed again');
  await playsOn('headphones', 'plugged in again in the call');
  await toggleSettings();
  await web.context().close();
});

test('the chosen microphone replaced by the sound server mid call: the microphone goes off and says so', async () => {
  const { web, connected } = await peerInRoom(false);
  await connected();
  await turnMicOn('the microphone on');
  await h.waitFor(async () => (await hostSources()) === 'lapel', 'the host recording from the chosen source');
  const before = (await toasts()).length;
  await sound.unplug('lapel');
  let shown = [];
  await h.waitFor(async () => (shown = (await toasts()).slice(before)).some(naming(LOST_MIC)), () => `the replaced microphone said (shown: ${shown.join(' | ')})`);
  await h.waitFor(() => micButton('Микрофон выключен'), 'the microphone button off');
  await h.waitFor(async () => (await hostSources()) === '', 'the host recording from no source');
  await sound.plug('lapel');
  await web.context().close();
});

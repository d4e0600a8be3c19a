// @ts-check
// The push-to-talk key and the deafen combination in real client pages on the development
// server: two signed-in pages in one voice room, Debian's Chromium with fake microphones. And
// the hotkey fields of the settings page by keyboard alone.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { requestJson, signInPage, startClientSite } from './harness.mjs';
import { HEARD_RMS, hearsWithin, loudest, measureReceivedVoices } from './voice-levels.mjs';

const PASSWORD = 'hotkey-horse-1';

let site;
let server;
let browser;

let nameCounter = 0;
async function register() {
  nameCounter += 1;
  const name = `keys${process.pid % 1000}x${nameCounter}`;
  const { json } = await requestJson(server.url, '/api/auth/register', null, { username: name, password: PASSWORD });
  return { name, token: json.token };
}

async function api(person, path, body) {
  return (await requestJson(server.url, path, person.token, body)).json;
}

/** A signed-in page, `audio` stored as its audio record before the page loads. */
async function signIn(person, audio) {
  const context = await browser.newContext();
  await context.addInitScript(measureReceivedVoices);
  if (audio) {
    await context.addInitScript(({ origin, record }) => {
      if (location.origin === origin) localStorage.setItem('quorvane.audio', record);
    }, { origin: server.url, record: JSON.stringify(audio) });
  }
  const page = await context.newPage();
  await signInPage(page, server.url, person.name, PASSWORD);
  return { ...person, page };
}

async function joinVoice(person, communityName) {
  await person.page.getByRole('button', { name: `Сервер ${communityName}` }).click();
  await person.page.locator('.sidebar .channel', { hasText: 'Голосовой' }).click();
  await person.page.locator('.active-connection').waitFor();
}

const bar = (person) => person.page.locator('.bottom-controls');
const soundButton = (person) => bar(person).locator('.left-controls button').nth(1);

before(async () => {
  site = await startClientSite({ browserArgs: ['--autoplay-policy=no-user-gesture-required', '--disable-features=WebRtcHideLocalIpsWithMdns'] });
  ({ server, browser } = site);
});

after(() => site?.close());

describe('keys in the window', () => {
  test('in push-to-talk the peer hears the speaker only while F8 is held; Control+Shift+D deafens, not in a text field', async () => {
    const [ann, bob] = [await register(), await register()];
    const { id: communityId } = await api(ann, '/api/communities', { name: 'Клавиши' });
    const { code } = await api(ann, `/api/communities/${communityId}/invite`, {});
    await api(bob, '/api/communities/join', { code });

    const a = await signIn(ann, { mode: 'ptt', pttKey: 'F8' });
    const b = await signIn(bob);
    await joinVoice(a, 'Клавиши');
    await joinVoice(b, 'Клавиши');

    const talk = bar(a).locator('.ptt-button');
    assert.equal(await talk.isDisabled(), true, 'the talk button waits for the microphone');
    await bar(a).getByTitle('Включить микрофон').click();
    await bar(a).getByTitle('Выключить микрофон').waitFor();
    await a.page.waitForFunction(() => window.sendsVoice());
    await b.page.waitForFunction(() => window.receivedVoices > 0);
    assert.equal(await talk.textContent(), 'Удерживать для разговора');

    // The microphone is on, but the gate stays shut until the key goes down.
    assert.ok(await loudest(b.page) < HEARD_RMS, 'silent before the key');
    for (let round = 0; round < 2; round += 1) {
      await a.page.keyboard.down('F8');
      try {
        assert.equal(await talk.textContent(), 'Говорите…');
        assert.ok(await hearsWithin(b.page, 8), `heard while F8 is held (round ${round})`);
      } finally {
        await a.page.keyboard.up('F8');
      }
      // The keyup ends talking once no keydown of a repeat pair followed it.
      await bar(a).locator('.ptt-button', { hasText: 'Удерживать для разговора' }).waitFor();
      // Sound still in flight may arrive for a while on a busy machine; once the gate is shut a
      // whole listen is silent, and a gate left open never gives one.
      let quiet = false;
      for (let listen = 0; listen < 20 && !quiet; listen += 1) quiet = await loudest(b.page) < HEARD_RMS;
      assert.ok(quiet, `silent after the release (round ${round})`);
    }

    // The deafen combination flips the sound button each time in the window.
    await a.page.locator('body').click({ position: { x: 1, y: 1 } });
    for (const label of ['Звук выключен', 'Звук включён']) {
      await a.page.keyboard.press('Control+Shift+D');
      // The label may be hidden where the bar gives its labels up for one row.
      await soundButton(a).getByText(label).waitFor({ state: 'attached' });
    }
    // Typed in the channel's message field it does nothing.
    const field = a.page.getByPlaceholder(/^Сообщение в #/);
    await field.focus();
    await a.page.keyboard.press('Control+Shift+D');
    await a.page.keyboard.press('Control+Shift+D');
    await a.page.keyboard.press('Control+Shift+D');
    assert.equal(await soundButton(a).textContent(), 'Звук включён');
    assert.equal(await a.page.evaluate(() => document.activeElement?.tagName), 'INPUT');
    // A focused button is no text field: the combination acts again.
    await bar(a).getByTitle('Выключить звук').focus();
    await a.page.keyboard.press('Control+Shift+D');
    await soundButton(a).getByText('Звук выключен').waitFor({ state: 'attached' });

    await a.page.context().close();
    await b.page.context().close();
  });
});

/** A signed-in page `width` px wide, its settings page open, the focus on the top bar's settings button. */
async function settingsPage(width) {
  const person = await register();
  const context = await browser.newContext({ viewport: { width, height: 760 } });
  const page = await context.newPage();
  await signInPage(page, server.url, person.name, PASSWORD);
  const opener = page.locator('.topbar button[title="Настройки"]');
  await opener.click();
  await page.locator('.hotkey-settings').waitFor();
  await opener.focus();
  return page;
}

const hotkeyField = (page, label) => page.locator('.hotkey-settings').getByLabel(label, { exact: true });
const focusedText = (page) => page.evaluate(() => {
  const active = document.activeElement;
  return active?.getAttribute('aria-label') ?? active?.textContent ?? '';
});
const hotkeyValues = (page) => page.evaluate(() => [...document.querySelectorAll('.hotkey-settings input')].map((field) => /** @type {HTMLInputElement} */ (field).value));
const DEFAULT_VALUES = ['Control+Shift+M', 'Control+Shift+D', 'Control+Shift+H'];

describe('the hotkey fields by keyboard', () => {
  for (const width of [1150, 700]) {
    test(`at ${width} px Tab from the top of the settings page passes the fields to «Назад к чату»; Shift+Tab leaves a field as it was; Control+Tab is captured`, async () => {
      const page = await settingsPage(width);
      const passed = [];
      for (let press = 0; press < 80 && (await focusedText(page)) !== 'Назад к чату'; press += 1) {
        await page.keyboard.press('Tab');
        passed.push(await focusedText(page));
      }
      assert.equal(await focusedText(page), 'Назад к чату', `Tab went on to ${JSON.stringify(passed.slice(-4))}`);
      for (const label of ['Включить / выключить микрофон', 'Включить / выключить звук', 'Завершить звонок', 'Сохранить сочетания']) {
        assert.ok(passed.includes(label), `${label} on the way`);
      }
      assert.deepEqual(await hotkeyValues(page), DEFAULT_VALUES);

      await hotkeyField(page, 'Включить / выключить звук').focus();
      await page.keyboard.press('Shift+Tab');
      assert.equal(await focusedText(page), 'Включить / выключить микрофон');
      await page.keyboard.press('Shift+Tab');
      assert.notEqual(await focusedText(page), 'Включить / выключить микрофон', 'out of the first field too');
      assert.deepEqual(await hotkeyValues(page), DEFAULT_VALUES);

      await hotkeyField(page, 'Завершить звонок').focus();
      await page.keyboard.press('Control+Tab');
      assert.equal(await focusedText(page), 'Завершить звонок');
      assert.deepEqual(await hotkeyValues(page), [...DEFAULT_VALUES.slice(0, 2), 'Control+Tab']);
      await page.context().close();
    });
  }
});

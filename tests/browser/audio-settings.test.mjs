// @ts-check
// The audio section of the settings page in Debian's Chromium with fake devices, signed in to the
// development server: device lists, the microphone test and its release, output routing of the
// monitor and the test tone, and applying with its errors and its stored record.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fillSignIn, startClientSite, until } from './harness.mjs';

const PASSWORD = 'correct-horse-1';
// The engine's "Fake Default Audio Output" is its alias of the default (id "default"): the
// first entry stands for it.
const FAKE_OUTPUTS = ['Fake Audio Output 1', 'Fake Audio Output 2'];

let site;
let server;
let browser;

before(async () => {
  site = await startClientSite({ browserArgs: ['--autoplay-policy=no-user-gesture-required'] });
  ({ server, browser } = site);
});

after(() => site?.close());

// Keeps every captured track and, for every media element that starts playing, its output and
// whether it plays a file or a stream, so the test can see what the panel did.
function watchMedia() {
  window.capturedTracks = [];
  window.played = [];
  const getUserMedia = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
  navigator.mediaDevices.getUserMedia = async (constraints) => {
    const stream = await getUserMedia(constraints);
    window.capturedTracks.push(...stream.getTracks());
    return stream;
  };
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function playWatched() {
    window.played.push({ sinkId: this.sinkId, source: this.srcObject ? 'stream' : this.src.slice(0, 5) });
    return play.call(this);
  };
}

let counter = 0;

function signIn(page, name, register) {
  return fillSignIn(page, name, PASSWORD, { register });
}

async function signedInPage(stored) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript(watchMedia);
  await page.goto(server.url);
  if (stored !== undefined) {
    await page.evaluate((text) => localStorage.setItem('quorvane.audio', text), stored);
    await page.reload();
  }
  page.userName = `snd${process.pid % 1000}x${(counter += 1)}`;
  await signIn(page, page.userName, true);
  return page;
}

async function openSettings(page) {
  await page.getByTitle('Настройки').first().click();
  await page.locator('.audio-settings').waitFor();
}

const section = (page) => page.locator('.audio-settings');
const panelStatus = (page) => section(page).locator(':scope > p[role=status]');
const testMessage = (page) => page.locator('.mic-diagnostics p[role=status]');
const meterValue = (page) => page.getByRole('meter', { name: 'Уровень микрофона' }).getAttribute('aria-valuenow').then(Number);
const liveTracks = (page) => page.evaluate(() => window.capturedTracks.filter((track) => track.readyState === 'live').length);

async function allowAndChooseOutput(page, label) {
  await page.getByRole('button', { name: 'Разрешить микрофон и обновить устройства' }).click();
  const outputs = page.getByLabel('Устройство вывода');
  await outputs.locator('option', { hasText: label }).waitFor({ state: 'attached' });
  await outputs.selectOption({ label });
  return outputs.inputValue();
}

async function startTest(page) {
  await page.getByRole('button', { name: 'Проверить микрофон' }).click();
  await page.getByRole('button', { name: 'Остановить проверку' }).waitFor();
}

describe('the audio section', () => {
  test('permission lists the fake devices', async () => {
    const page = await signedInPage();
    await openSettings(page);
    await allowAndChooseOutput(page, 'Fake Audio Output 2');
    const outputs = await page.getByLabel('Устройство вывода').locator('option').allTextContents();
    assert.deepEqual(outputs, ['По умолчанию системы', ...FAKE_OUTPUTS]);
    const inputs = await page.getByRole('combobox', { name: /^Микрофон/ }).locator('option').allTextContents();
    assert.ok(inputs.length > 1 && inputs.slice(1).every((label) => label.startsWith('Fake')), inputs.join());
    assert.equal(await liveTracks(page), 0, 'the permission capture is stopped at once');
    await page.context().close();
  });

  test('the test meters the fake input, monitors on the chosen output and lets go on stop', async () => {
    const page = await signedInPage();
    await openSettings(page);
    const outputId = await allowAndChooseOutput(page, 'Fake Audio Output 1');
    await startTest(page);
    assert.equal(await testMessage(page).textContent(), 'Говорите: шкала показывает уровень микрофона. Тест не передаётся собеседникам.');
    await until(async () => (await meterValue(page)) > -60, 'the meter rises above -60 dB');
    await page.getByRole('button', { name: 'Слышать себя' }).click();
    await page.getByRole('button', { name: 'Выключить прослушивание' }).waitFor();
    assert.deepEqual(await page.evaluate(() => window.played), [{ sinkId: outputId, source: 'stream' }]);
    assert.ok((await liveTracks(page)) > 0);

    await page.getByRole('button', { name: 'Остановить проверку' }).click();
    await until(async () => (await meterValue(page)) === -90, 'the meter falls back to -90 dB');
    assert.equal(await liveTracks(page), 0);
    await page.context().close();
  });

  test('closing the settings page mid-test ends the capture', async () => {
    const page = await signedInPage();
    await openSettings(page);
    await startTest(page);
    assert.ok((await liveTracks(page)) > 0);
    await page.getByRole('button', { name: 'Назад к чату' }).click();
    await section(page).waitFor({ state: 'detached' });
    await until(async () => (await liveTracks(page)) === 0, 'the capture track ends');
    await page.context().close();
  });

  test('the test tone plays on the chosen output without a running test', async () => {
    const page = await signedInPage();
    await openSettings(page);
    const outputId = await allowAndChooseOutput(page, 'Fake Audio Output 2');
    await page.getByRole('button', { name: 'Тестовый звук' }).click();
    await until(() => page.evaluate(() => window.played.length === 1), 'the tone plays');
    assert.deepEqual(await page.evaluate(() => window.played), [{ sinkId: outputId, source: 'blob:' }]);
    assert.equal(await testMessage(page).count(), 0);
    await page.context().close();
  });

  test('a stored output that has vanished shows the routing error for the tone and the test', async () => {
    // Stored before choices kept their label: the text cannot name the device.
    const vanished = 'Выбранное устройство вывода не найдено. Подключите его или выберите другое в настройках звука.';
    const page = await signedInPage('{"outputId":"a-vanished-output"}');
    await openSettings(page);
    await page.getByRole('button', { name: 'Тестовый звук' }).click();
    await until(async () => (await testMessage(page).count()) === 1, 'the tone reports');
    assert.equal(await testMessage(page).textContent(), vanished);
    await page.evaluate(() => { window.capturedTracks.length = 0; });
    await page.getByRole('button', { name: 'Проверить микрофон' }).click();
    await until(async () => (await page.evaluate(() => window.capturedTracks.length)) > 0, 'the test captured');
    await until(async () => (await liveTracks(page)) === 0, 'the failed test lets the microphone go');
    assert.equal(await testMessage(page).textContent(), vanished);
    assert.equal(await page.getByRole('button', { name: 'Проверить микрофон' }).isEnabled(), true);
    await page.context().close();
  });

  test('a blank key is refused and nothing is stored', async () => {
    const page = await signedInPage();
    await openSettings(page);
    await page.getByLabel('Активация микрофона').selectOption('ptt');
    await page.getByPlaceholder('F8 или Control+Shift+V').fill('   ');
    await page.getByRole('button', { name: 'Применить' }).click();
    await until(async () => (await panelStatus(page).count()) === 1, 'the apply reports');
    assert.equal(await panelStatus(page).textContent(), 'Укажите клавишу Push-to-Talk');
    assert.equal(await page.evaluate(() => localStorage.getItem('quorvane.audio')), null);
    await page.context().close();
  });

  test('an apply is shown, keeps an unknown stored field and survives a reload', async () => {
    const page = await signedInPage('{"mode":"open","laterField":[1,2]}');
    await openSettings(page);
    await page.getByLabel('Активация микрофона').selectOption('vad');
    await page.getByRole('slider', { name: 'Порог чувствительности' }).fill('-30');
    await page.getByRole('button', { name: 'Применить' }).click();
    await until(async () => (await panelStatus(page).count()) === 1, 'the apply reports');
    assert.equal(await panelStatus(page).textContent(), 'Настройки применены');
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('quorvane.audio')));
    assert.deepEqual([stored.mode, stored.thresholdDb, stored.laterField], ['vad', -30, [1, 2]]);

    await page.reload();
    await signIn(page, page.userName, false);
    await openSettings(page);
    assert.equal(await page.getByLabel('Активация микрофона').inputValue(), 'vad');
    assert.equal(await page.getByRole('slider', { name: 'Порог чувствительности' }).inputValue(), '-30');
    await page.context().close();
  });
});

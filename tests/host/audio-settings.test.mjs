// @ts-check
// The audio section inside the real host (Chromium 102) with fake media devices, against the
// development server: the fake outputs are offered, the test tone plays on the chosen one, and
// the microphone test meters the fake input.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

// The engine's "Fake Default Audio Output" is its alias of the default (id "default"): the
// first entry stands for it.
const FAKE_OUTPUTS = ['Fake Audio Output 1', 'Fake Audio Output 2'];

let started;
let page;

before(async () => {
  started = await h.hostWithServer({ flags: ['--use-fake-device-for-media-stream'] });
  ({ page } = started);
});

after(async () => { await started?.stop(); });

const js = (value) => JSON.stringify(value);
const shows = (selector) => page.evaluate(`document.querySelector(${js(selector)}) !== null`);

function clickButton(text) {
  return page.evaluate(`([...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${js(text)}).click(), true)`);
}

const outputSelect = `[...document.querySelectorAll('.settings-grid label')].find((l) => l.textContent.startsWith('Устройство вывода')).querySelector('select')`;
const meterValue = () => page.evaluate(`Number(document.querySelector('.mic-meter').getAttribute('aria-valuenow'))`);

test('inside the host: the fake outputs are listed, the tone plays on one, the test meters the fake input', async () => {
  await h.register(page, 'hostaudio');
  await page.evaluate(`(() => {
    window.played = [];
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function playWatched() {
      window.played.push({ sinkId: this.sinkId, source: this.srcObject ? 'stream' : this.src.slice(0, 5) });
      return play.call(this);
    };
    return true;
  })()`);

  await page.evaluate(`(document.querySelector('.topbar button[title="Настройки"]').click(), true)`);
  await h.waitFor(() => shows('.audio-settings'), 'the audio section');
  assert.equal(await page.evaluate(`${outputSelect}.disabled`), false);
  await clickButton('Разрешить микрофон и обновить устройства');
  const outputs = await h.waitFor(async () => {
    const labels = await page.evaluate(`[...${outputSelect}.options].map((o) => o.textContent)`);
    return labels.includes('Fake Audio Output 1') ? labels : null;
  }, 'the output list with its labels');
  assert.deepEqual(outputs, ['По умолчанию системы', ...FAKE_OUTPUTS]);

  const chosen = await page.evaluate(`(() => {
    const select = ${outputSelect};
    const option = [...select.options].find((o) => o.textContent === 'Fake Audio Output 1');
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, option.value);
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return option.value;
  })()`);
  assert.notEqual(chosen, '');
  await clickButton('Тестовый звук');
  const played = await h.waitFor(async () => {
    const list = await page.evaluate('window.played');
    return list.length > 0 ? list : null;
  }, 'the tone playing');
  assert.deepEqual(played, [{ sinkId: chosen, source: 'blob:' }]);

  await clickButton('Проверить микрофон');
  await h.waitFor(() => shows('.mic-diagnostics p[role="status"]'), 'the test running');
  await h.waitFor(async () => (await meterValue()) > -60, 'the meter above -60 dB');
  await clickButton('Остановить проверку');
  await h.waitFor(async () => (await meterValue()) === -90, 'the meter back at -90 dB');
  assert.equal(await page.evaluate(`document.querySelector('.mic-diagnostics p[role="status"]').textContent`),
    'Говорите: шкала показывает уровень микрофона. Тест не передаётся собеседникам.');
});

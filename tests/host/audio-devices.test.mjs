// @ts-check
// The audio section inside the real host (Chromium 102) with the real devices of a private sound
// server, two sinks and two sources: each device is listed once, with no entry for the engine's
// "default" alias, and a chosen device is stored and shown as chosen.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';
import { startSoundServer } from './sound-server.mjs';

const SINKS = [{ name: 'speakers', description: 'Колонки' }, { name: 'headphones', description: 'Наушники' }];
// Null sources all read "Null Input": the lists tell them apart by their ids.
const SOURCES = ['headset', 'lapel'];

let sound;
let started;
let page;

before(async () => {
  sound = await startSoundServer({ sinks: SINKS, sources: SOURCES });
  started = await h.hostWithServer({ prepare: (user) => { user.env.PULSE_SERVER = sound.server; } });
  ({ page } = started);
});

after(async () => {
  // The host ends before the sound server it plays into.
  await started?.stop();
  await sound?.stop();
});

const js = (value) => JSON.stringify(value);
const select = (label) => `[...document.querySelectorAll('.settings-grid label')].find((l) => l.textContent.startsWith(${js(label)})).querySelector('select')`;
/** @returns {Promise<[string, string][]>} each option's text and value */
const listed = (label) => page.evaluate(`[...${select(label)}.options].map((o) => [o.textContent, o.value])`);
const chosen = (label) => page.evaluate(`[${select(label)}.value, ${select(label)}.selectedOptions[0].textContent]`);
const toggleSettings = () => page.evaluate(`(document.querySelector('.topbar button[title="Настройки"]').click(), true)`);

test('inside the host with a sound server: each real device once, no alias, and a chosen one stays chosen', async () => {
  await h.register(page, 'hostdevices');
  await toggleSettings();
  await h.waitFor(() => page.evaluate(`document.querySelector('.audio-settings') !== null`), 'the audio section');
  await h.clickText(page, 'button', 'Разрешить микрофон и обновить устройства');
  const outputs = await h.waitFor(async () => {
    const list = await listed('Устройство вывода');
    return list.some(([text]) => text === 'Колонки') ? list : null;
  }, 'the output list with its labels');
  assert.deepEqual(outputs.map(([text]) => text), ['По умолчанию системы', 'Колонки', 'Наушники']);
  const inputs = await listed('Микрофон');
  assert.deepEqual(inputs.map(([text]) => text), ['По умолчанию', 'Null Input', 'Null Input']);
  const ids = [...inputs.slice(1), ...outputs.slice(1)].map(([, value]) => value);
  assert.ok(ids.every((value) => value !== '' && value !== 'default'), ids.join(', '));
  assert.equal(new Set(ids).size, 4);

  // The system's default devices are picked on purpose: the alias stood for them.
  const pick = (label, value) => page.evaluate(`(() => {
    const element = ${select(label)};
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(element, ${js(value)});
    element.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  })()`);
  const [, input] = /** @type {[string, string]} */ (inputs[1]);
  const [, output] = /** @type {[string, string]} */ (outputs[1]);
  await pick('Микрофон', input);
  await pick('Устройство вывода', output);
  await h.clickText(page, 'button', 'Применить');
  await h.waitFor(() => page.evaluate(`document.querySelector('.audio-settings p[role="status"]')?.textContent === 'Настройки применены'`), 'the settings applied');
  assert.deepEqual(await page.evaluate(`(({ inputId, outputId }) => [inputId, outputId])(JSON.parse(localStorage.getItem('quorvane.audio')))`), [input, output]);

  await toggleSettings();
  await h.waitFor(() => page.evaluate(`document.querySelector('.audio-settings') === null`), 'the settings closed');
  await toggleSettings();
  await h.waitFor(async () => (await listed('Устройство вывода')).length === 3, 'the devices listed again');
  assert.deepEqual(await chosen('Микрофон'), [input, 'Null Input']);
  assert.deepEqual(await chosen('Устройство вывода'), [output, 'Колонки']);
});

// @ts-check
// Every file of the style sheet in the host's own engine (Chromium 102), walked declaration by
// declaration as the browser tests do in Debian's Chromium: nothing is dropped but a dvh
// declaration that follows the same property in vh. The engine draws its native controls in
// the sheet's dark scheme.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { basename } from 'node:path';
import * as h from './harness.mjs';
import { styleFiles } from '../browser/frame-page.mjs';
import { parseSheet, walkSheetInPage } from '../browser/sheet-walk.mjs';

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

const walk = (text, tree, exemptDvh) =>
  page.evaluate(`(${walkSheetInPage.toString()})(${JSON.stringify({ text, tree, exemptDvh })})`);

test('the host engine keeps every rule and declaration of every sheet file, a dvh after its vh excepted', async () => {
  assert.match(await page.evaluate('navigator.userAgent'), /Chrome\/102\./);
  let exempted = 0;
  for (const file of styleFiles) {
    const text = await readFile(file, 'utf8');
    const tree = parseSheet(text);
    assert.deepEqual(await walk(text, tree, true), [], basename(file));
    // Without the exemption only dvh declarations are missing, so the exemption hides nothing else.
    const strict = await walk(text, tree, false);
    assert.deepEqual(strict.filter((problem) => !/\ddvh\b/.test(problem)), [], basename(file));
    exempted += strict.length;
  }
  assert.ok(exempted > 0, 'the host engine has no dvh, so the walk exempted its declarations');
});

test('the host engine draws the scrollbars, checkboxes and file inputs of the page dark', async () => {
  assert.equal(await page.evaluate('getComputedStyle(document.documentElement).colorScheme'), 'dark');
  // The engine's own controls on the page as served, set over it by script (the policy admits
  // no inline style attribute); the scrolling box's vertical bar is its right edge.
  const boxes = await page.evaluate(`(() => {
    const place = (element, left) => {
      Object.assign(element.style, { position: 'fixed', left: left + 'px', top: '20px', zIndex: '9999', margin: '0' });
      document.body.append(element);
      const { x, y, width, height } = element.getBoundingClientRect();
      return { x, y, width, height };
    };
    const checkbox = Object.assign(document.createElement('input'), { type: 'checkbox' });
    const file = Object.assign(document.createElement('input'), { type: 'file' });
    const scroller = document.createElement('div');
    Object.assign(scroller.style, { width: '120px', height: '90px', overflow: 'scroll' });
    const tall = document.createElement('div');
    tall.style.height = '400px';
    scroller.append(tall);
    const bar = place(scroller, 420);
    const barWidth = scroller.offsetWidth - scroller.clientWidth;
    const picker = place(file, 60);
    return {
      checkbox: place(checkbox, 20),
      // The start of the file input, where it draws its button.
      'file input': { x: picker.x + 4, y: picker.y + 4, width: 36, height: picker.height - 8 },
      scrollbar: { x: bar.x + bar.width - barWidth, y: bar.y + barWidth, width: barWidth, height: bar.height - 3 * barWidth },
    };
  })()`);
  assert.ok(boxes.scrollbar.width > 0, 'the engine draws a scrollbar that takes room');
  for (const [name, box] of Object.entries(boxes)) {
    const brightness = await h.drawnBrightness(page, box);
    assert.ok(brightness < 128, `the ${name} is drawn light: ${brightness}`);
  }
});

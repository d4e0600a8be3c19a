// @ts-check
// Every file of the style sheet in the host's own engine (Chromium 102), walked declaration by
// declaration as the browser tests do in Debian's Chromium: nothing is dropped but a dvh
// declaration that follows the same property in vh.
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

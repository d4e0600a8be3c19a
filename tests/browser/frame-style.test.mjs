// @ts-check
// The style sheet's foundations in real Chromium: the variable font really loads and renders
// distinct weights, native controls are drawn in the dark scheme, the parser keeps every
// declaration, and the page runs under the host's policy.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { basename } from 'node:path';
import { launchBrowser } from './harness.mjs';
import { openPage, parseSheet, show, startFramePage, styleFiles } from './frame-page.mjs';
import { walkSheetInPage } from './sheet-walk.mjs';

let site;
let browser;
before(async () => {
  site = await startFramePage();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

describe('font', () => {
  it('loads "Noto Sans" from /fonts/NotoSans-Variable.ttf with distinct widths at 600, 650 and 700', async () => {
    const { page, close } = await openPage(browser, 1150, 760);
    await show(page, site.page('frame'));
    const result = await page.evaluate(async () => {
      await document.fonts.load('650 14px "Noto Sans"');
      const faces = [...document.fonts].filter((face) => face.family.replace(/"/g, '') === 'Noto Sans');
      const width = (weight, family, text = 'Голос, общение и друзья — Quorvane', kerning = 'normal') => {
        const span = document.createElement('span');
        span.style.cssText = `font: ${weight} 40px ${family}; font-kerning: ${kerning}; white-space: nowrap; position: absolute`;
        span.textContent = text;
        document.body.append(span);
        const value = span.getBoundingClientRect().width;
        span.remove();
        return value;
      };
      return {
        faces: faces.map((face) => [face.status, face.weight, face.display]),
        fetched: performance.getEntriesByType('resource').some((entry) => entry.name.endsWith('/fonts/NotoSans-Variable.ttf')),
        widths: [600, 650, 700].map((weight) => width(weight, '"Noto Sans", monospace')),
        fallback: width(650, 'monospace'),
        // Kerning of the parts other than Latin is carried into the one file.
        kerned: ['AVATAR', 'ГАГАТА'].map((text) => [
          width(400, '"Noto Sans"', text, 'normal') < width(400, '"Noto Sans"', text, 'none'),
          width(800, '"Noto Sans"', text, 'normal') < width(800, '"Noto Sans"', text, 'none'),
        ]),
        rootFamily: getComputedStyle(document.documentElement).fontFamily,
      };
    });
    assert.deepEqual(result.faces, [['loaded', '100 900', 'swap']]);
    assert.equal(result.fetched, true);
    // Noto Sans first, the system's faces of the other scripts after it, then emoji.
    assert.match(result.rootFamily, /^"Noto Sans", "Noto Sans Arabic", .*"Noto Sans Devanagari", .*"Noto Color Emoji", sans-serif$/);
    const [w600, w650, w700] = result.widths;
    assert.ok(w600 < w650 && w650 < w700, `widths grow with the weight: ${result.widths}`);
    assert.notEqual(w650, result.fallback);
    assert.deepEqual(result.kerned, [[true, true], [true, true]]);
    await close();
  });
});

describe('native controls', () => {
  /**
   * The median brightness (0 to 255) of what the window shows in the element's box, or with
   * `button` in the start of it, where a file input draws its button.
   */
  const drawnBrightness = async (page, selector, { button = false } = {}) => {
    await page.locator(selector).first().scrollIntoViewIfNeeded();
    const box = await page.evaluate(({ selector, button }) => {
      const { x, y, width, height } = /** @type {Element} */ (document.querySelector(selector)).getBoundingClientRect();
      return button ? { x: x + 4, y: y + 4, width: 36, height: height - 8 } : { x, y, width, height };
    }, { selector, button });
    const png = (await page.screenshot({ clip: box })).toString('base64');
    return page.evaluate(async (png) => {
      const bytes = Uint8Array.from(atob(png), (char) => char.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = Object.assign(document.createElement('canvas'), { width: bitmap.width, height: bitmap.height });
      const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
      context.drawImage(bitmap, 0, 0);
      const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
      const levels = [];
      for (let at = 0; at < data.length; at += 4) {
        const [red, green, blue] = /** @type {[number, number, number]} */ ([...data.subarray(at, at + 3)]);
        levels.push(Math.round(0.2126 * red + 0.7152 * green + 0.0722 * blue));
      }
      levels.sort((a, b) => a - b);
      return levels[Math.floor(levels.length / 2)];
    }, png);
  };

  it('the engine draws the checkboxes and the file input dark on the dark sheet', async () => {
    // Unticked, so the box shows its own ground rather than the accent colour.
    const audio = {
      denoiser: 'basic', autoLevel: false, inputId: '', outputId: '', mode: 'vad', thresholdDb: -42,
      noiseSuppression: true, echoCancellation: false, pttKey: 'F8',
    };
    const { page, close } = await openPage(browser, 1150, 760);
    await show(page, site.page('frame', { settingsOpen: true, slices: { audio: { settings: audio } } }, ['settings']));
    // The audio section, with its checkboxes, is loaded on demand.
    const checkbox = '.audio-settings .check-setting input[type=checkbox]';
    await page.waitForSelector(checkbox);
    for (const [selector, button] of /** @type {[string, boolean][]} */ ([[checkbox, false], ['.avatar-settings input[type=file]', true]])) {
      const brightness = await drawnBrightness(page, selector, { button });
      assert.ok(brightness < 128, `${selector} is drawn light: ${brightness}`);
    }
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme), 'dark');
    await close();
  });
});

describe('declarations', () => {
  it('the parser keeps every rule and every declaration of every sheet file, with no exemption', async () => {
    const { page, close } = await openPage(browser, 1150, 760);
    await page.setContent('<!doctype html><html><head></head><body></body></html>');
    for (const file of styleFiles) {
      const text = await readFile(file, 'utf8');
      const tree = parseSheet(text);
      const problems = await page.evaluate(walkSheetInPage, { text, tree, exemptDvh: false });
      assert.deepEqual(problems, [], basename(file));
    }
    await close();
  });
});

describe('content security policy', () => {
  for (const [view, state, extra] of [
    ['signin', {}, []],
    ['frame', { toast: 'Готово', menu: [300, 200], navigationOpen: true, voiceRoomId: 'r1' }, ['controls', 'dialog']],
  ]) {
    it(`the ${view} view runs without a violation`, async () => {
      const { page, errors, close } = await openPage(browser, 1150, 760);
      await show(page, site.page(view, state, extra));
      await page.evaluate(() => Promise.all([...document.images].map((image) => image.decode())));
      const violations = await page.evaluate(() => window.__violations);
      const policy = await page.evaluate(() => /** @type {HTMLMetaElement | null} */ (document.querySelector('meta[http-equiv="Content-Security-Policy"]'))?.content);
      assert.match(policy, /^default-src 'self'/);
      assert.deepEqual(violations, []);
      assert.deepEqual(errors, []);
      await close();
    });
  }
});

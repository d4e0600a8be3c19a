// @ts-check
// Chat pictures in real Chromium against the development server: what a pasted or dropped
// picture becomes (a picked one is offered to a peer), what is refused before any request, what
// the server refuses, and a picture past its 3 days.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { jpegFrameSize } from '../../devserver/src/jpeg.js';
import { launchBrowser } from './harness.mjs';
import { startChatImagesPage } from './chat-images-page.mjs';
import { communityWithRoom } from './chat-images-people.mjs';

const DAY = 24 * 60 * 60 * 1000;
let site;
let browser;
let people;

before(async () => {
  site = await startChatImagesPage();
  browser = await launchBrowser();
  people = await communityWithRoom(site.server);
});

after(async () => {
  await browser?.close();
  await site?.close();
});

/** The page signed in as the member, showing the room; `requests` keeps every picture request. */
async function openPage() {
  const context = await browser.newContext();
  const tab = await context.newPage();
  const requests = [];
  tab.on('request', (request) => {
    if (request.url().includes('/api/chat-images/')) requests.push({ method: request.method(), url: request.url(), headers: request.headers() });
  });
  await tab.goto(site.url);
  await tab.waitForFunction(() => window.chatImages !== undefined);
  await tab.evaluate(({ user, token, roomId }) => window.chatImages.show(user, token, roomId), { ...people.member, roomId: people.roomId });
  return { context, tab, requests };
}

/** Makes a 2,560 × 1,440 PNG in the page: transparent but for an opaque red square in the middle. */
const makePng = (tab) => tab.evaluate(async () => {
  const canvas = document.createElement('canvas');
  canvas.width = 2560;
  canvas.height = 1440;
  const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
  context.fillStyle = '#f00';
  context.fillRect(1180, 620, 200, 200);
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  window.testPng = new File([blob], 'transparent.png', { type: 'image/png' });
});

// Into the channel's message field and onto the main area.
const ways = {
  pasted: (tab) => tab.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(window.testPng);
    /** @type {HTMLElement} */ (document.querySelector('.compose input')).dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }),
  dropped: (tab) => tab.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(window.testPng);
    /** @type {HTMLElement} */ (document.querySelector('main.content')).dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }),
};

describe('chat pictures in the browser', () => {
  for (const [way, deliver] of Object.entries(ways)) {
    test(`a transparent 2,560 × 1,440 PNG ${way} arrives as a white-backed 1,280 × 720 JPEG fetched with the token`, async () => {
      const { context, tab, requests } = await openPage();
      await makePng(tab);
      await deliver(tab);
      const shown = tab.locator('img[alt="Изображение в чате"]');
      await shown.waitFor();
      await tab.waitForFunction(() => /** @type {HTMLImageElement | null} */ (document.querySelector('img[alt="Изображение в чате"]'))?.complete === true);
      const seen = await shown.evaluate((img) => {
        const canvas = document.createElement('canvas');
        canvas.width = img.naturalWidth;
        canvas.height = img.naturalHeight;
        const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
        context.drawImage(img, 0, 0);
        const at = (x, y) => Array.from(context.getImageData(x, y, 1, 1).data);
        return { width: img.naturalWidth, height: img.naturalHeight, corner: at(2, 2), middle: at(640, 360) };
      });
      assert.equal(seen.width, 1280);
      assert.equal(seen.height, 720);
      assert.ok(seen.corner.slice(0, 3).every((value) => value >= 250), `white corner, not ${seen.corner}`);
      assert.ok(seen.middle[0] >= 200 && seen.middle[1] <= 60 && seen.middle[2] <= 60, `red middle, not ${seen.middle}`);

      const [upload, fetched] = requests;
      assert.equal(upload.method, 'POST');
      assert.ok(upload.url.endsWith('/api/chat-images/send'));
      assert.equal(fetched.method, 'GET');
      assert.equal(fetched.headers.authorization, `Bearer ${people.member.token}`);
      const imageId = decodeURIComponent(fetched.url.split('/api/chat-images/')[1]);
      const kept = site.server.store.roomHistory(people.roomId, 100).find((message) => message.image_id === imageId);
      assert.equal(kept.body, 'Изображение');
      const served = await fetch(fetched.url, { headers: { authorization: `Bearer ${people.owner.token}` } });
      assert.deepEqual(jpegFrameSize(Buffer.from(await served.arrayBuffer())), { width: 1280, height: 720 });
      await context.close();
    });
  }

  // Made in the page: a 30 MiB buffer through the DevTools protocol would take most of a minute.
  const refused = [
    ['a GIF', { type: 'image/gif', size: 64, width: 1, height: 1 }, 'Error: Выберите PNG, JPEG или WebP'],
    ['31,457,281 bytes', { type: 'image/png', size: 31_457_281, width: 100, height: 100 }, 'Error: Исходное изображение слишком большое для обработки (до 30 МиБ)'],
    ['a pixel bomb', { type: 'image/png', size: 4096, width: 20_000, height: 20_000 }, 'Error: Исходное изображение слишком большое для обработки (до 100 млн пикселей)'],
  ];
  for (const [name, file, text] of refused) {
    test(`${name} is refused with its text and no request`, async () => {
      const { context, tab, requests } = await openPage();
      const failure = await tab.evaluate(async ({ file: { type, size, width, height }, token, scope }) => {
        const head = new DataView(new ArrayBuffer(29));
        [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52].forEach((byte, at) => head.setUint8(at, byte));
        head.setUint32(16, width);
        head.setUint32(20, height);
        [8, 6, 0, 0, 0].forEach((byte, at) => head.setUint8(24 + at, byte));
        const picture = new File([head.buffer, new Uint8Array(size - 29)], 'picture', { type });
        return window.chatImages.send(token, scope, picture).then(() => 'sent', (error) => `${error.name}: ${error.message}`);
      }, { file, token: people.member.token, scope: `room:${people.roomId}` });
      assert.equal(failure, text);
      assert.deepEqual(requests, []);
      await context.close();
    });
  }

  test('a picture routed with no chat shown is refused with its notice and no request', async () => {
    const { context, tab, requests } = await openPage();
    await makePng(tab);
    await tab.evaluate(({ user, token }) => window.chatImages.show(user, token, ''), people.member);
    await ways.dropped(tab);
    await tab.waitForFunction(() => window.chatImages.toast() !== '');
    assert.equal(await tab.evaluate(() => window.chatImages.toast()), 'Откройте чат для отправки изображения');
    assert.deepEqual(requests, []);
    await context.close();
  });

  test('the server refuses what the client would never send, each with its text', async () => {
    const { context, tab } = await openPage();
    const answers = await tab.evaluate(async ({ token, strangerToken, roomId }) => {
      const send = async (body, as = token) => {
        const response = await fetch('/api/chat-images/send', {
          method: 'POST', headers: { authorization: `Bearer ${as}`, 'content-type': 'application/json' }, body: JSON.stringify(body),
        });
        return [response.status, await response.json()];
      };
      const base64 = (bytes) => btoa(String.fromCharCode(...bytes));
      const jpegHead = [0xff, 0xd8, 0xff, 0xc0, 0, 11, 8, 0, 10, 0, 10, 1, 1, 0x11, 0, 0xff, 0xd9];
      const png = await new Promise((resolve) => {
        const canvas = document.createElement('canvas');
        canvas.toBlob(resolve, 'image/png');
      });
      const big = new Uint8Array(524_289);
      big.set(jpegHead);
      let bigText = '';
      for (let at = 0; at < big.length; at += 8192) bigText += String.fromCharCode(...big.subarray(at, at + 8192));
      const scope = `room:${roomId}`;
      const [, { message }] = await send({ scope, jpeg: base64(jpegHead) });
      const strangerFetch = await fetch(`/api/chat-images/${encodeURIComponent(message.image_id)}`, { headers: { authorization: `Bearer ${strangerToken}` } });
      return {
        png: await send({ scope, jpeg: base64(new Uint8Array(await png.arrayBuffer())) }),
        big: await send({ scope, jpeg: btoa(bigText) }),
        badBase64: await send({ scope, jpeg: `${base64(jpegHead)}!` }),
        unseen: await send({ scope, jpeg: base64(jpegHead) }, strangerToken),
        strangerFetch: [strangerFetch.status, await strangerFetch.json()],
      };
    }, { token: people.member.token, strangerToken: people.stranger.token, roomId: people.roomId });
    const expected = { png: 400, big: 413, badBase64: 400, unseen: 404, strangerFetch: 404 };
    for (const [name, [status, body]] of Object.entries(answers)) {
      assert.equal(status, expected[name], name);
      assert.equal(typeof body.error, 'string', name);
      assert.notEqual(body.error, '', name);
    }
    await context.close();
  });

  test('a picture sent 3 days back by the server clock reads as unavailable, is not requested, and is gone', async () => {
    const { context, tab, requests } = await openPage();
    await makePng(tab);
    site.clock.offset = -3 * DAY - 60_000;
    let message;
    try {
      message = await tab.evaluate(({ token, scope }) => window.chatImages.send(token, scope, window.testPng), {
        token: people.member.token, scope: `room:${people.roomId}`,
      });
    } finally {
      site.clock.offset = 0;
    }
    requests.length = 0;
    await tab.evaluate((shown) => window.chatImages.list([shown]), message);
    await tab.getByText('Изображение недоступно · хранение 3 дня').waitFor();
    assert.deepEqual(requests, []);
    const answer = await fetch(`${site.url}/api/chat-images/${encodeURIComponent(message.image_id)}`, {
      headers: { authorization: `Bearer ${people.member.token}` },
    });
    assert.equal(answer.status, 404);
    await context.close();
  });
});

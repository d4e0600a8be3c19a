// @ts-check
// The Android share path in real Chromium: an Android user agent inside a stand-in shell whose
// host answers the capture commands and sends JPEG images as window events.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './harness.mjs';
import { startScreenPage } from './screen-page.mjs';

const ANDROID_AGENT = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Mobile Safari/537.36';
let site;
let browser;

before(async () => {
  site = await startScreenPage();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

// The stand-in host: once asked to start, it sends an image of `window.hostFrame` (size and
// colour) every 60 ms until asked to stop.
function standInHost() {
  window.hostCalls = [];
  window.hostFrame = { width: 320, height: 180, color: '#d01010' };
  /** @type {ReturnType<typeof setInterval> | undefined} */
  let timer;
  const send = () => {
    const { width, height, color } = window.hostFrame;
    const canvas = document.createElement('canvas');
    Object.assign(canvas, { width, height });
    const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
    context.fillStyle = color;
    context.fillRect(0, 0, width, height);
    const detail = canvas.toDataURL('image/jpeg', 0.9).split(',')[1];
    window.dispatchEvent(new CustomEvent('quorvane-screen-frame', { detail }));
  };
  window.quorvaneHost = {
    invoke: async (name, args) => {
      window.hostCalls.push([name, args]);
      if (name === 'android_screen_start') timer = setInterval(send, 60);
      if (name === 'android_screen_stop') clearInterval(timer);
      return null;
    },
    listen: async () => () => undefined,
  };
}

// The colour at the centre of the shown picture and the picture's size.
const shown = (tab) => tab.evaluate(() => {
  const video = /** @type {HTMLVideoElement} */ (document.querySelector('video'));
  const canvas = document.createElement('canvas');
  Object.assign(canvas, { width: video.videoWidth, height: video.videoHeight });
  const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
  context.drawImage(video, 0, 0);
  const [r, g, b] = context.getImageData(video.videoWidth >> 1, video.videoHeight >> 1, 1, 1).data;
  return { size: [video.videoWidth, video.videoHeight], rgb: [r, g, b] };
});

test('the host\'s images become the shared track, follow a size change, and the host\'s end stops the share', async () => {
  const context = await browser.newContext({ userAgent: ANDROID_AGENT });
  await context.addInitScript(standInHost);
  const tab = await context.newPage();
  await tab.goto(site.url);
  await tab.waitForFunction(() => window.screen_ !== undefined);
  await tab.evaluate(async () => {
    const { ScreenShare, createMemberBudget, inShell, isAndroidAgent } = window.screen_;
    window.events = [];
    window.session = {
      roomId: 'v1', closed: false, peers: new Map(), tell: (e) => window.events.push(e),
      setSharing: (on) => window.events.push({ type: on ? 'sharing' : 'not sharing' }), sendData() {},
      budget: createMemberBudget(),
    };
    const share = new ScreenShare(window.session, window.session.peers, inShell && isAndroidAgent());
    window.share = share;
    await share.startShare({ height: 'source', fps: 15 });
    const video = document.createElement('video');
    Object.assign(video, { muted: true, autoplay: true, playsInline: true, srcObject: new MediaStream([window.share.track]) });
    document.body.append(video);
  });
  assert.deepEqual(await tab.evaluate(() => window.hostCalls[0]), ['android_screen_start', { height: 0, fps: 15 }]);
  await tab.waitForFunction(() => /** @type {HTMLVideoElement} */ (document.querySelector('video')).videoWidth === 320);
  const red = await shown(tab);
  assert.deepEqual(red.size, [320, 180]);
  assert.ok(red.rgb[0] > 180 && red.rgb[1] < 60 && red.rgb[2] < 60, `red expected, got ${red.rgb}`);

  await tab.evaluate(() => { window.hostFrame = { width: 640, height: 360, color: '#1030d0' }; });
  await tab.waitForFunction(() => /** @type {HTMLVideoElement} */ (document.querySelector('video')).videoWidth === 640);
  const blue = await shown(tab);
  assert.deepEqual(blue.size, [640, 360]);
  assert.ok(blue.rgb[2] > 180 && blue.rgb[0] < 60, `blue expected, got ${blue.rgb}`);

  await tab.evaluate(() => {
    window.track_ = window.share.track;
    window.dispatchEvent(new CustomEvent('quorvane-screen-ended', { detail: '' }));
  });
  assert.deepEqual(await tab.evaluate(() => [
    window.share.track, window.track_.readyState, window.hostCalls.filter(([name]) => name === 'android_screen_stop').length,
    window.events.map((e) => e.type),
  ]), [null, 'ended', 1, ['sharing', 'share.ended', 'not sharing']]);
  await context.close();
});

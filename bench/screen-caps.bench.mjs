// @ts-check
// The screen sender's cap on the wire, in Debian's Chromium: a canvas of fresh noise at 854 x 480
// and 15 frames per second sent over a loopback peer connection for `seconds` after an 8 s warm-up
// (the bandwidth estimate starts low and needs that long to pass the cap),
// once capped by the share (480p/15: 1,000,000 bit/s) and once uncapped, in the same run.
// Uncapped is the same sender with a cap ten times the share's: with no cap of its own Chromium
// takes a default for the picture's size and lets its quality scaler shrink a noisy picture,
// so the control would measure that default, not the link.
// Goal: capped at most 1.1 x its cap; uncapped above it. Run: node bench/screen-caps.bench.mjs [seconds]
import { launchBrowser } from '../tests/browser/harness.mjs';
import { startScreenPage } from '../tests/browser/screen-page.mjs';
import { reportRatio } from './ratios.mjs';

const seconds = Number(process.argv[2] ?? 10);
const CAP = 1_000_000;

// In the page: sends the noise for warm-up plus `seconds`; answers the bit rate over `seconds`.
async function sendNoise({ capped, seconds, cap }) {
  const { ScreenShare } = window.screen_;
  const canvas = Object.assign(document.createElement('canvas'), { width: 854, height: 480 });
  const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
  const picture = context.createImageData(854, 480);
  const paint = setInterval(() => {
    const words = new Uint32Array(picture.data.buffer);
    for (let i = 0; i < words.length; i++) words[i] = (Math.random() * 0xffffffff) | 0xff000000;
    context.putImageData(picture, 0, 0);
  }, 1000 / 15);
  const track = /** @type {MediaStreamTrack} */ (canvas.captureStream(15).getVideoTracks()[0]);
  const sender = new RTCPeerConnection();
  const receiver = new RTCPeerConnection();
  sender.onicecandidate = (e) => { if (e.candidate) void receiver.addIceCandidate(e.candidate); };
  receiver.onicecandidate = (e) => { if (e.candidate) void sender.addIceCandidate(e.candidate); };
  const rtp = sender.addTrack(track, new MediaStream([track]));
  await sender.setLocalDescription(await sender.createOffer());
  await receiver.setRemoteDescription(/** @type {RTCSessionDescription} */ (sender.localDescription));
  await receiver.setLocalDescription(await receiver.createAnswer());
  await sender.setRemoteDescription(/** @type {RTCSessionDescription} */ (receiver.localDescription));
  if (capped) {
    const session = { roomId: 'v1', closed: false, emit() {}, tell() {}, sendData() {} };
    const share = new ScreenShare(session, new Map(), false);
    share.shareSettings = { height: 480, fps: 15 };
    await share.limitScreenSender(rtp);
  } else {
    const parameters = rtp.getParameters();
    for (const encoding of parameters.encodings) encoding.maxBitrate = 10 * cap;
    await rtp.setParameters(parameters);
  }
  const sent = async () => {
    const stats = await sender.getStats();
    return [...stats.values()].filter((s) => s.type === 'outbound-rtp').reduce((sum, s) => sum + s.bytesSent, 0);
  };
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  await wait(8000);
  const start = [await sent(), performance.now()];
  await wait(seconds * 1000);
  const end = [await sent(), performance.now()];
  clearInterval(paint);
  sender.close();
  receiver.close();
  return ((end[0] - start[0]) * 8) / ((end[1] - start[1]) / 1000);
}

const site = await startScreenPage();
const browser = await launchBrowser();
try {
  const tab = await (await browser.newContext()).newPage();
  await tab.goto(site.url);
  await tab.waitForFunction(() => window.screen_ !== undefined);
  const capped = await tab.evaluate(sendNoise, { capped: true, seconds, cap: CAP });
  const uncapped = await tab.evaluate(sendNoise, { capped: false, seconds, cap: CAP });
  console.log(`screen sender, noise at 480p/15 for ${seconds} s: capped ${Math.round(capped)} bit/s (${(capped / CAP).toFixed(2)} x cap), `
    + `uncapped ${Math.round(uncapped)} bit/s (${(uncapped / CAP).toFixed(2)} x cap; ${(uncapped / capped).toFixed(2)} x capped)`);
  reportRatio('screen sender: capped / cap', capped / CAP, 1.1);
  reportRatio('screen sender: uncapped / cap', uncapped / CAP, 1, 'above');
} finally {
  await browser.close();
  await site.close();
}
process.exit(process.exitCode ?? 0);

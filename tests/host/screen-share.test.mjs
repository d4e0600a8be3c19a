// @ts-check
// The screen share inside the real host (Qt WebEngine's Chromium 102) towards a Debian Chromium
// peer: the capture without a picker, the caps on the sender of a connection that was already
// connected, the share surface, and the viewer's fullscreen as the window manager sees it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from '../browser/harness.mjs';
import { buildScreenScript } from '../browser/screen-page.mjs';
import { mainWindowShown, sleep, startDesktop, userHost, waitFor, xprop } from './harness.mjs';

let stopDesktop;
let script;
before(async () => {
  script = await buildScreenScript();
  stopDesktop = await startDesktop();
});
after(async () => { await stopDesktop?.(); });

// The sharer in the host's page: one connection to the browser's viewer, the share over it,
// and the re-cap at "connected" and at every return to "stable", as the mesh wires it.
const SHARER = `(() => {
  const relay = { out: [] };
  const sharer = new RTCPeerConnection();
  sharer.onicecandidate = (e) => { if (e.candidate) relay.out.push({ candidate: e.candidate.toJSON() }); };
  sharer.onnegotiationneeded = async () => {
    await sharer.setLocalDescription(await sharer.createOffer());
    relay.out.push({ description: sharer.localDescription.toJSON() });
  };
  relay.receive = async (m) => {
    if (m.description) await sharer.setRemoteDescription(m.description); else await sharer.addIceCandidate(m.candidate);
  };
  const session = { roomId: 'v1', closed: false, peers: new Map(), setSharing() {}, tell() {}, sendData() {}, budget: screen_.createMemberBudget() };
  const share = new screen_.ScreenShare(session, session.peers, false);
  session.peers.set('b', { pc: sharer, dc: sharer.createDataChannel('orvenix') });
  sharer.onsignalingstatechange = () => { if (sharer.signalingState === 'stable') share.recapScreen(sharer); };
  sharer.onconnectionstatechange = () => { if (sharer.connectionState === 'connected') share.recapScreen(sharer); };
  window.relay = relay;
  window.room = { sharer, share, session };
})()`;

function viewerSide() {
  /** @type {{ out: object[], receive?: (m: any) => Promise<unknown> }} */
  const relay = { out: [] };
  const viewer = new RTCPeerConnection();
  viewer.onicecandidate = (e) => { if (e.candidate) relay.out.push({ candidate: e.candidate.toJSON() }); };
  relay.receive = async (m) => {
    if (!m.description) return viewer.addIceCandidate(m.candidate);
    await viewer.setRemoteDescription(m.description);
    await viewer.setLocalDescription(await viewer.createAnswer());
    relay.out.push({ description: /** @type {RTCSessionDescription} */ (viewer.localDescription).toJSON() });
  };
  viewer.ontrack = ({ track }) => { if (track.kind === 'video') window.screenTrack = track; };
  window.relay = relay;
}

const CAPS = `(() => {
  const sender = room.sharer.getSenders().find((s) => s.track && s.track.kind === 'video');
  const encoding = sender && (sender.getParameters().encodings || [])[0];
  return encoding ? [encoding.maxBitrate, encoding.maxFramerate] : null;
})()`;

test('the host shares its screen without a picker, caps the connected peer, reports a monitor and goes fullscreen', async () => {
  const started = await userHost(() => ({}), { keyring: false });
  const browser = await launchBrowser();
  let relaying = true;
  try {
    const { page } = started;
    const id = await mainWindowShown();
    await page.evaluate(script);
    await page.evaluate(SHARER);
    const tab = await (await browser.newContext()).newPage();
    await tab.evaluate(viewerSide);
    // The test carries the signalling both ways until the end.
    const relay = (async () => {
      while (relaying) {
        for (const m of await page.evaluate('relay.out.splice(0)')) await tab.evaluate((m) => window.relay.receive(m), m);
        for (const m of await tab.evaluate(() => window.relay.out.splice(0))) await page.evaluate(`relay.receive(${JSON.stringify(m)})`);
        await sleep(50);
      }
    })();
    await waitFor(() => page.evaluate('room.sharer.connectionState === "connected"'), 'the peers to connect');

    await page.evaluate('room.share.startShare({ height: 720, fps: 30 })');
    const settings = await page.evaluate('(() => { const s = room.share.track.getSettings(); return [s.width, s.height, s.deviceId]; })()');
    // Until its first frame the track reports the asked 16:9 size; from then on the 1600 × 1000
    // screen's own shape at the asked height.
    assert.equal(settings[1], 720);
    assert.ok([1280, 1152].includes(settings[0]), `width ${settings[0]}`);
    assert.match(settings[2], /^screen:/);
    assert.equal(await page.evaluate('room.share.getShareSurface()'), 'monitor');
    await waitFor(async () => JSON.stringify(await page.evaluate(CAPS)) === '[3750000,30]', 'the caps on the connected peer\'s sender');
    await waitFor(() => tab.evaluate(() => window.screenTrack?.muted === false), 'the picture at the viewer');

    await page.evaluate(`(() => {
      const root = document.createElement('div');
      document.body.append(root);
      screen_.createRoot(root).render(screen_.createElement(screen_.ScreenViewer,
        { stream: new MediaStream([room.share.track]), label: 'Ваш экран', mobile: false }));
    })()`);
    await waitFor(() => page.evaluate('document.querySelector(\'[title="На весь экран"]\') !== null'), 'the viewer');
    const fullscreen = async () => (await xprop(id, '_NET_WM_STATE')).includes('_NET_WM_STATE_FULLSCREEN');
    assert.equal(await fullscreen(), false);
    await page.evaluate('document.querySelector(\'[title="На весь экран"]\').click()');
    await waitFor(fullscreen, 'the window to go fullscreen');
    assert.equal(await page.evaluate('document.body.style.overflow'), 'hidden');
    await page.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
    await waitFor(async () => !(await fullscreen()), 'the window to leave fullscreen');
    assert.equal(await page.evaluate('document.querySelector(".fullscreen-viewer")'), null);

    await page.evaluate('room.share.stopShare()');
    assert.equal(await page.evaluate(CAPS), null);
    relaying = false;
    await relay;
  } finally {
    relaying = false;
    await browser.close();
    await started.stop();
  }
});

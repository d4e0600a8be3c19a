// @ts-check
// The session's screen share in real Chromium: one sharer and two viewers as real peer
// connections negotiated inside one page, the screen picked by Chromium's auto-selection.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './harness.mjs';
import { startScreenPage } from './screen-page.mjs';

const AUTO_SCREEN = '--auto-select-desktop-capture-source=Entire screen';
let site;

before(async () => { site = await startScreenPage(); });
after(async () => { await site?.close(); });

async function openPage(browser, options = {}) {
  const context = await browser.newContext(options);
  const tab = await context.newPage();
  await tab.goto(site.url);
  await tab.waitForFunction(() => window.screen_ !== undefined);
  return tab;
}

// In the page: the sharer "a" holds a connection to each viewer; each pair negotiates on its
// own whenever the sharer's media change, and every return to "stable" re-caps, as the mesh does.
// The viewers keep their received screen track and its mute state.
function buildRoom() {
  const { ScreenShare, createMemberBudget } = window.screen_;
  const events = [];
  const session = {
    roomId: 'v1', closed: false, peers: new Map(), tell: (e) => events.push(e),
    setSharing: (on) => events.push({ type: 'sharing', on }), sendData() {}, budget: createMemberBudget(),
  };
  const share = new ScreenShare(session, session.peers, false);
  const viewers = {};
  const ready = [];
  for (const id of ['b', 'c']) {
    const sharer = new RTCPeerConnection();
    const viewer = new RTCPeerConnection();
    sharer.onicecandidate = (e) => { if (e.candidate) void viewer.addIceCandidate(e.candidate); };
    viewer.onicecandidate = (e) => { if (e.candidate) void sharer.addIceCandidate(e.candidate); };
    let chain = Promise.resolve();
    sharer.onnegotiationneeded = () => {
      chain = chain.then(async () => {
        await sharer.setLocalDescription(await sharer.createOffer());
        await viewer.setRemoteDescription(/** @type {RTCSessionDescription} */ (sharer.localDescription));
        await viewer.setLocalDescription(await viewer.createAnswer());
        await sharer.setRemoteDescription(/** @type {RTCSessionDescription} */ (viewer.localDescription));
      });
    };
    sharer.onsignalingstatechange = () => { if (sharer.signalingState === 'stable') share.recapScreen(sharer); };
    sharer.onconnectionstatechange = () => { if (sharer.connectionState === 'connected') share.recapScreen(sharer); };
    /** @type {{ tracks: MediaStreamTrack[], muted: boolean | null, viewer: RTCPeerConnection, sharer: RTCPeerConnection }} */
    const state = { tracks: [], muted: null, viewer, sharer };
    viewer.ontrack = ({ track }) => {
      if (track.kind !== 'video') return;
      if (!state.tracks.includes(track)) state.tracks.push(track);
      state.muted = track.muted;
      track.onmute = () => { state.muted = true; };
      track.onunmute = () => { state.muted = false; };
    };
    const dc = sharer.createDataChannel('orvenix');
    ready.push(new Promise((resolve) => { dc.onopen = resolve; }));
    session.peers.set(id, { pc: sharer, dc });
    viewers[id] = state;
  }
  window.room = { share, session, events, viewers, ready: Promise.all(ready) };
}

const wait = (tab, fn, arg) => tab.waitForFunction(fn, arg);

// The caps and transceiver count of the sharer's side towards one viewer.
const sharerSide = (tab, id) => tab.evaluate((id) => {
  const { sharer } = window.room.viewers[id];
  const sender = sharer.getSenders().find((s) => s.track?.kind === 'video');
  const encoding = sender?.getParameters().encodings?.[0];
  return {
    sending: Boolean(sender), transceivers: sharer.getTransceivers().length,
    caps: encoding ? [encoding.maxBitrate, encoding.maxFramerate] : null,
  };
}, id);

describe('the screen share between real peer connections', () => {
  test('caps, a viewer that hides and watches again on the same transceiver, and the stop', async () => {
    const browser = await launchBrowser([AUTO_SCREEN]);
    try {
      const tab = await openPage(browser);
      await tab.evaluate(buildRoom);
      await tab.evaluate(() => window.room.ready);
      await tab.evaluate(() => window.room.share.startShare({ height: 720, fps: 30 }));
      const settings = await tab.evaluate(() => window.room.share.track.getSettings());
      assert.ok(settings.height <= 720 && settings.width <= 1280, JSON.stringify(settings));
      assert.equal(await tab.evaluate(() => window.room.share.track.contentHint), 'detail');
      assert.deepEqual(await tab.evaluate(() => window.room.events), [{ type: 'sharing', on: true }]);
      for (const id of ['b', 'c']) {
        await wait(tab, (id) => window.room.viewers[id].muted === false, id);
        await wait(tab, (id) => {
          const sender = window.room.viewers[id].sharer.getSenders().find((s) => s.track?.kind === 'video');
          return sender?.getParameters().encodings?.[0]?.maxBitrate === 3_750_000;
        }, id);
        assert.deepEqual((await sharerSide(tab, id)).caps, [3_750_000, 30]);
      }
      const before = await sharerSide(tab, 'b');

      await tab.evaluate(() => window.room.share.handleScreenWatch('b', false));
      await wait(tab, () => window.room.viewers.b.muted === true);
      assert.equal((await sharerSide(tab, 'b')).sending, false);
      assert.equal((await sharerSide(tab, 'c')).sending, true);

      await tab.evaluate(() => window.room.share.handleScreenWatch('b', true));
      await wait(tab, () => window.room.viewers.b.muted === false);
      const again = await sharerSide(tab, 'b');
      assert.equal(again.transceivers, before.transceivers);
      assert.equal(await tab.evaluate(() => window.room.viewers.b.tracks.length), 1);
      await wait(tab, () => {
        const sender = window.room.viewers.b.sharer.getSenders().find((s) => s.track?.kind === 'video');
        return sender?.getParameters().encodings?.[0]?.maxFramerate === 30;
      });

      await tab.evaluate(() => { window.track_ = window.room.share.track; window.room.share.stopShare(); });
      assert.equal(await tab.evaluate(() => window.track_.readyState), 'ended');
      for (const id of ['b', 'c']) assert.equal((await sharerSide(tab, id)).sending, false);
      assert.deepEqual((await tab.evaluate(() => window.room.events)).slice(1), [{ type: 'share.ended' }, { type: 'sharing', on: false }]);
      assert.equal(await tab.evaluate(() => window.room.share.getShareSurface()), 'unknown');
    } finally {
      await browser.close();
    }
  });

  // Headless Chromium without a fake choice waits for a picker it never shows; "deny" is how
  // it refuses, as a user's refusal does.
  test('a refused capture comes through unchanged, and nothing is left', async () => {
    // The later switch wins over the harness's plain fake UI.
    const browser = await launchBrowser(['--use-fake-ui-for-media-stream=deny']);
    try {
      const tab = await openPage(browser);
      await tab.evaluate(buildRoom);
      const failure = await tab.evaluate(() => window.room.share.startShare({ height: 720, fps: 15 }).then(() => null, (e) => `${e.name}: ${e.message}`));
      assert.equal(failure, 'NotAllowedError: Permission denied');
      assert.deepEqual(await tab.evaluate(() => [window.room.share.track, window.room.events]), [null, []]);
    } finally {
      await browser.close();
    }
  });
});

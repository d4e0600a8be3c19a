// @ts-check
// The audio subsystem inside the real host: the worklets and suppressor builds come from the
// embedded files under the host's content security policy. The subsystem's code is built here as
// one classic script and evaluated in the application page, as the client's bundle would run it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import * as h from './harness.mjs';
import { GATE_ENDED, gateAcrossClose } from '../browser/audio-page.mjs';

const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

let stopDesktop;
let audioScript;
before(async () => {
  const [output] = await build({
    configFile: false,
    logLevel: 'silent',
    // The subsystem's index also brings its settings panel, which reads what the app's build defines.
    define: { 'process.env.NODE_ENV': '"production"', __QUORVANE_SERVER_ORIGIN__: '"http://127.0.0.1:8080"' },
    build: {
      write: false,
      target: 'chrome102',
      lib: { entry: join(repoRoot, 'web', 'audio', 'voiceEngine.ts'), formats: ['iife'], name: 'quorvaneAudio', fileName: 'audio' },
    },
  }).then((result) => (Array.isArray(result) ? result : [result]));
  // A library build that does not watch answers one output.
  audioScript = /** @type {import('vite').Rollup.RollupOutput} */ (output).output[0].code;
  stopDesktop = await h.startDesktop();
});
after(async () => { await stopDesktop?.(); });

const SETTINGS = { inputId: '', denoiser: 'rnnoise', noiseSuppression: false, echoCancellation: false, mode: 'open', thresholdDb: -42 };

// The tests' network namespace has only the loopback interface, which WebRTC leaves out unless told.
async function withAudioPage(run) {
  const user = h.makeUser();
  const host = await h.launch(user, ['--background'],
    { flags: ['--use-fake-device-for-media-stream', '--allow-loopback-in-peer-connection'] });
  try {
    const page = await h.readyPage(host);
    await page.evaluate(`${audioScript}; typeof quorvaneAudio.MicrophoneEngine`);
    try {
      await run(page).catch((error) => { throw new Error(`${error.message}: ${error.value}`); });
    } finally {
      page.close();
    }
  } finally {
    await host.stop();
    user.remove();
  }
}

test('"rnnoise" starts from the embedded files and "deepfilter" fails without its model', async () => {
  await withAudioPage(async (page) => {
    const rnnoise = await page.evaluate(`quorvaneAudio.MicrophoneEngine.create(${JSON.stringify(SETTINGS)}).then(
      (engine) => { const r = { node: engine.denoiser.node.constructor.name, state: engine.context.state,
        track: engine.stream.getAudioTracks()[0].readyState }; engine.close(); return r; },
      (error) => ({ error: error.message }))`);
    assert.deepEqual(rnnoise, { node: 'AudioWorkletNode', state: 'running', track: 'live' });

    const deepfilter = await page.evaluate(`quorvaneAudio.MicrophoneEngine.create(${JSON.stringify({ ...SETTINGS, denoiser: 'deepfilter' })})
      .then(() => 'made', (error) => error.message)`);
    assert.equal(deepfilter, 'Не удалось загрузить модель DeepFilterNet');
  });
});

test('an engine\'s close ends its gate, and the page\'s context runs on', async () => {
  await withAudioPage(async (page) => {
    const settings = { ...SETTINGS, denoiser: 'off' };
    assert.deepEqual(await page.evaluate(`(${gateAcrossClose})(${JSON.stringify({ name: 'quorvaneAudio', settings })})`), GATE_ENDED);
  });
});

test('a leveller on a loopback remote track is not silent', async (t) => {
  await withAudioPage(async (page) => {
    const result = await page.evaluate(`(async () => {
      const context = new AudioContext();
      const oscillator = new OscillatorNode(context, { frequency: 440 });
      const gain = new GainNode(context, { gain: 0.1 });
      const destination = context.createMediaStreamDestination();
      oscillator.connect(gain).connect(destination);
      oscillator.start();
      const a = new RTCPeerConnection();
      const b = new RTCPeerConnection();
      // Each description goes over with all its candidates in it.
      const gathered = (pc) => new Promise((resolve) => {
        const done = () => pc.iceGatheringState === 'complete' && resolve(pc.localDescription);
        pc.addEventListener('icegatheringstatechange', done);
        setTimeout(() => resolve(pc.localDescription), 30_000);
        done();
      });
      const received = new Promise((resolve) => { b.ontrack = (e) => resolve(e.track); });
      a.addTrack(destination.stream.getAudioTracks()[0], destination.stream);
      await a.setLocalDescription();
      const offer = await gathered(a);
      if (!offer.sdp.includes('a=candidate')) {
        a.close(); b.close(); context.close();
        return { candidates: 0 };
      }
      await b.setRemoteDescription(offer);
      await b.setLocalDescription();
      await a.setRemoteDescription(await gathered(b));
      const leveler = new quorvaneAudio.RemoteVoiceLeveler(new MediaStream([await received]), { autoLevel: true });
      const analyser = leveler.context.createAnalyser();
      leveler.trim.connect(analyser);
      // The tone arrives once the connection is up, however long that takes here.
      const samples = new Float32Array(analyser.fftSize);
      const level = () => {
        analyser.getFloatTimeDomainData(samples);
        return 10 * Math.log10(samples.reduce((s, v) => s + v * v, 0) / samples.length + 1e-20);
      };
      const deadline = performance.now() + 60000;
      let heard = level();
      while (heard <= -50 && performance.now() < deadline) {
        await new Promise((r) => setTimeout(r, 50));
        heard = level();
      }
      leveler.close();
      a.close(); b.close(); context.close();
      return { level: heard };
    })()`);
    if (result.candidates === 0) {
      // Where the machine offers nothing beyond the loopback, this WebRTC gathers no
      // candidate (isolated.sh gives its namespace an interface for that).
      t.skip('no ICE candidate in this network namespace');
      return;
    }
    assert.ok(result.level > -50, `level after the leveller: ${result.level.toFixed(1)} dB`);
  });
});

// @ts-check
// A throw-away page that carries only the audio subsystem and the files it loads (worklets,
// RNNoise builds), built with the web client's own Vite configuration into a temporary folder.
import { join } from 'node:path';
import { repoRoot, serveStatic } from './harness.mjs';
import { buildModulePage } from './module-page.mjs';

const page = `<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>audio</title></head>
<body><script type="module">
import * as audio from './audio.js';
window.audio = audio;
</script></body></html>
`;

/** Builds the page into a folder and answers it; the caller removes it. */
export function buildAudioPage() {
  return buildModulePage({ name: 'audio', entry: join(repoRoot, 'web', 'audio', 'voiceEngine.ts'), html: page });
}

/** Serves the built page: a missing file is answered with the page, as the host does. */
export async function serveAudioPage(dir) {
  const server = await serveStatic(dir);
  return { url: `${server.url}/index.html`, close: () => server.close() };
}

/** Opens the page and waits until the audio module is loaded. */
export async function openAudioPage(browser, url) {
  const context = await browser.newContext();
  const tab = await context.newPage();
  await tab.goto(url);
  await tab.waitForFunction(() => window.audio !== undefined);
  return tab;
}

/** A 16-bit mono PCM WAV of `seconds` at `rate`, each sample from `sample(i)` in -1..1. */
export function wav(seconds, sample, rate = 48000) {
  const count = seconds * rate;
  const data = Buffer.alloc(count * 2);
  for (let i = 0; i < count; i++) {
    data.writeInt16LE(Math.max(-32768, Math.min(32767, Math.round(sample(i) * 32767))), i * 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVE', 8);
  header.write('fmt ', 12);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

const fromDb = (db) => 10 ** (db / 20);

/** A sine of `hz` whose rms is `db` dBFS. */
export const tone = (hz, db, rate = 48000) => (i) => fromDb(db) * Math.SQRT2 * Math.sin((2 * Math.PI * hz * i) / rate);

/**
 * In a page whose audio module is `window[name]`: makes an engine from `settings`, feeds its gate
 * a tone before and after close, and answers what the test needs to see. The page's context runs
 * on after the engine, so a gate left running would pass the tone fed to it after close.
 * @param {{ name: string, settings: object }} arg
 */
export async function gateAcrossClose({ name, settings }) {
  const engine = await window[name].MicrophoneEngine.create(settings);
  const [capture] = engine.input.getAudioTracks();
  const [sent] = engine.stream.getAudioTracks();
  const live = [capture.readyState, sent.readyState];
  const { context, gate } = engine;
  const wait = (t) => new Promise((r) => setTimeout(r, t));
  const gateLevel = async () => {
    const oscillator = new OscillatorNode(context, { frequency: 440 });
    const analyser = context.createAnalyser();
    oscillator.connect(gate).connect(analyser);
    oscillator.start();
    await wait(300);
    const samples = new Float32Array(analyser.fftSize);
    analyser.getFloatTimeDomainData(samples);
    oscillator.stop();
    oscillator.disconnect();
    gate.disconnect(analyser);
    return Math.max(...samples.map(Math.abs));
  };
  engine.source.disconnect(gate);
  const passing = await gateLevel();
  engine.close();
  await wait(100);
  return {
    live, ended: [capture.readyState, sent.readyState], context: context.state,
    passing: passing > 0.5, afterClose: await gateLevel(),
  };
}

/** What `gateAcrossClose` answers for an engine whose close ended everything of its own. */
export const GATE_ENDED = { live: ['live', 'live'], ended: ['ended', 'ended'], context: 'running', passing: true, afterClose: 0 };

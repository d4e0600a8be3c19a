// @ts-check
// The in-page half of the RNNoise benchmark, shared by the Chromium and the host drivers. The
// page must serve the built client's /noise/ files and /audio-gate.js.
import { reportRatio } from './ratios.mjs';

/** The in-page expression that measures one build: `simd` picks it, `seconds` the offline render. */
export function measureExpression(workletSource, { simd, seconds, loops }) {
  // The worklet module runs here on the page thread with the two globals it needs, so its own
  // loop can be timed call by call.
  const loader = `(() => {
    const registered = {};
    const sampleRate = 48000;
    class AudioWorkletProcessor {
      constructor() {
        this.port = { posted: [], onmessage: null, postMessage(m) { this.posted.push(m); }, start() {} };
      }
    }
    const registerProcessor = (name, ctor) => { registered[name] = ctor; };
    ${workletSource.replace(/import\.meta\.url/g, JSON.stringify('/noise/rnnoise-worklet.js'))}
    return registered;
  })()`;
  return `(async () => {
    const rate = 48000;
    const quantum = 128;
    const simd = ${simd};
    // XMLHttpRequest, since the host's web view refuses fetch() on its own scheme.
    const bytes = await new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open('GET', simd ? '/noise/rnnoise_simd.wasm' : '/noise/rnnoise.wasm');
      request.responseType = 'arraybuffer';
      request.onload = () => resolve(request.response);
      request.onerror = reject;
      request.send();
    });
    let seed = 7;
    const noise = () => {
      seed = (seed + 0x6d2b79f5) | 0;
      let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
      t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
      return 0.0501 * Math.sqrt(3) * ((((t ^ (t >>> 14)) >>> 0) / 4294967296) * 2 - 1);
    };
    const frames = ${seconds} * rate;
    const input = new Float32Array(frames).map(noise);
    const rms = (a, from) => Math.sqrt(a.subarray(from).reduce((s, v) => s + v * v, 0) / (a.length - from));

    // Offline: the same 60 s through the suppressor and through the gate held open, in turn.
    async function render(kind) {
      const context = new OfflineAudioContext(1, frames, rate);
      await context.audioWorklet.addModule(kind === 'rnnoise' ? '/noise/rnnoise-worklet.js' : '/audio-gate.js');
      const buffer = context.createBuffer(1, frames, rate);
      buffer.copyToChannel(input, 0);
      const source = new AudioBufferSourceNode(context, { buffer });
      const node = kind === 'rnnoise'
        ? new AudioWorkletNode(context, 'quorvane-rnnoise', { processorOptions: { maxChannels: 1, wasmBinary: bytes } })
        : new AudioWorkletNode(context, 'quorvane-gate', { outputChannelCount: [1], processorOptions: { mode: 'open' } });
      const ready = kind === 'rnnoise'
        ? new Promise((resolve) => { node.port.onmessage = (e) => resolve(e.data.ok); })
        : Promise.resolve(true);
      source.connect(node).connect(context.destination);
      source.start();
      let start = 0;
      // Held after the first quantum until the model is loaded, so only processing is timed.
      context.suspend(quantum / rate).then(async () => {
        if (!(await ready)) throw new Error('RNNoise did not load');
        start = performance.now();
        context.resume();
      });
      const rendered = await context.startRendering();
      return { ms: performance.now() - start, out: rendered.getChannelData(0) };
    }
    const base = await render('gate');
    const rnnoise = await render('rnnoise');
    const quanta = frames / quantum;
    const offlineUs = ((rnnoise.ms - base.ms) / quanta) * 1000;
    const reductionDb = 20 * Math.log10(rms(input, rate) / rms(rnnoise.out, rate));

    // The processor's own loop, each quantum timed.
    const processors = ${loader};
    const processor = new processors['quorvane-rnnoise']({ processorOptions: { maxChannels: 1, wasmBinary: bytes } });
    while (processor.port.posted.length === 0) await new Promise((r) => setTimeout(r, 10));
    const times = [];
    const out = [[new Float32Array(quantum)]];
    for (let i = 0; i < ${loops}; i++) {
      const at = (i * quantum) % (frames - quantum);
      const block = [[input.subarray(at, at + quantum)]];
      const t0 = performance.now();
      processor.process(block, out);
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    const p99Us = times[Math.floor(times.length * 0.99)] * 1000;
    const meanLoopUs = (times.reduce((s, v) => s + v, 0) / times.length) * 1000;
    return { offlineUs, reductionDb, p99Us, meanLoopUs, resolutionUs: (times.find((t) => t > 0) ?? 0) * 1000 };
  })()`;
}

const BUDGET_US = (128 / 48000) * 1e6;

/** Prints one row of results against the real-time budget and the goals. */
export function report(where, simd, r) {
  const pct = (us) => ((us / BUDGET_US) * 100).toFixed(1);
  const label = `${where}, ${simd ? 'SIMD' : 'plain'}`;
  console.log(`  ${label}: mean ${r.offlineUs.toFixed(1)} µs = ${pct(r.offlineUs)} % of 2.667 ms; `
    + `p99 ${r.p99Us.toFixed(0)} µs = ${pct(r.p99Us)} %; `
    + `loop mean ${r.meanLoopUs.toFixed(1)} µs; white noise -${r.reductionDb.toFixed(1)} dB; clock step ${r.resolutionUs.toFixed(1)} µs`);
  reportRatio(`RNNoise, ${label}: mean quantum / budget`, r.offlineUs / BUDGET_US, 0.05);
  reportRatio(`RNNoise, ${label}: p99 quantum / budget`, r.p99Us / BUDGET_US, 0.15);
}

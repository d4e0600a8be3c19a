// @vitest-environment node
import { beforeAll, describe, expect, it } from 'vitest';
import { WORKLETS } from '../workletBuild';
import { deepFilterStandin } from '../../testing/wasmStandins';
import { GLOBALS_ABSENT, loadWorklet, type Processor, type WorkletScope } from '../../testing/workletScope';

const entry = WORKLETS['noise/df-worklet.js']!;
let module: WebAssembly.Module;
beforeAll(async () => { module = new WebAssembly.Module(await deepFilterStandin()); });

const entropy = (length = 65_536) => new Uint8Array(length).map((_, i) => i & 0xff);

async function make(options: Record<string, unknown> = {}): Promise<{ scope: WorkletScope; p: Processor }> {
  const scope = await loadWorklet(entry);
  // The module is handed over as the page's compiled module; the scope has its own realm.
  const p = scope.construct('deepfilternet-processor', { wasmModule: module, entropy: entropy(), attenuationLimit: 60, ...options });
  return { scope, p };
}

function quantum(p: Processor, value: number | Float32Array): Float32Array {
  const input = value instanceof Float32Array ? value : new Float32Array(128).fill(value);
  const output = new Float32Array(128);
  expect(p.process([[input]], [[output]])).toBe(true);
  return output;
}

/** Output of `count` quanta of a ramp, as one array. */
function run(p: Processor, count: number, start = 0): Float32Array {
  const all = new Float32Array(count * 128);
  for (let q = 0; q < count; q++) {
    const input = new Float32Array(128).map((_, i) => ((start + q * 128 + i) % 1000) / 1000);
    all.set(quantum(p, input), q * 128);
  }
  return all;
}

describe('DeepFilterNet processor on the stand-in build', () => {
  it('installs its decoder and random source in a scope that lacks them', async () => {
    const { scope, p } = await make();
    for (const name of GLOBALS_ABSENT.filter((n) => n !== 'TextDecoder' && n !== 'crypto')) {
      expect(scope.evaluate(`typeof ${name}`)).toBe('undefined');
    }
    expect(scope.evaluate('typeof TextDecoder')).toBe('function');
    expect(scope.evaluate('typeof TextEncoder')).toBe('undefined');
    expect(scope.evaluate('typeof crypto.getRandomValues')).toBe('function');
    expect(p.port.posted).toEqual([{ type: 'ready', ok: true }]);
  });

  it('starts output in the quantum that completes the first frame, at the model gain', async () => {
    const { p } = await make();
    const out = run(p, 8);
    // Frames of 480: the first completes in quantum 4 (samples 384..511).
    expect(Array.from(out.subarray(0, 384)).every((v) => v === 0)).toBe(true);
    for (const i of [384, 400, 511, 600, 767]) expect(out[i]!).toBeCloseTo((i - 384) / 1000 * 0.5, 5);
    // Only 96 processed samples wait in the seventh quantum: it stays silent and the delay grows.
    expect(Array.from(out.subarray(768, 896)).every((v) => v === 0)).toBe(true);
    expect(out[896]!).toBeCloseTo(0.384 * 0.5, 5);
  });

  it.each([
    ['setEnabled false bypasses', { type: 'setEnabled', value: false }, 1],
    ['setEnabled true processes', { type: 'setEnabled', value: true }, 0.5],
    ['setEnabled 0 processes', { type: 'setEnabled', value: 0 }, 0.5],
    ['setEnabled without value processes', { type: 'setEnabled' }, 0.5],
    ['a text limit is ignored', { type: 'setAttenuationLimit', value: '30' }, 0.5],
    ['a number limit reaches the model', { type: 'setAttenuationLimit', value: 30 }, 0.25],
  ])('%s', async (_name, message, gain) => {
    const { p } = await make();
    p.port.send({ type: 'setEnabled', value: false });
    p.port.send({ type: 'setEnabled', value: true });
    p.port.send(message);
    let last: Float32Array = new Float32Array(0);
    for (let q = 0; q < 12; q++) last = quantum(p, 0.4);
    expect(last[64]!).toBeCloseTo(0.4 * gain, 5);
  });

  it.each([
    ['no module', { wasmModule: undefined }],
    ['entropy exhausted', { entropy: new Uint8Array(16) }],
  ])('without a model (%s) it answers ready false and passes the input through', async (_name, options) => {
    const { p } = await make(options);
    expect(p.port.posted).toEqual([{ type: 'ready', ok: false }]);
    const input = new Float32Array(128).map((_, i) => i / 128);
    expect(Array.from(quantum(p, input))).toEqual(Array.from(input));
  });

  it.each<[string, number[], boolean[]]>([
    ['two engines of one context, each with bytes for one model', [32, 32], [true, true]],
    ['an engine whose own bytes run short, beside one with bytes to spare', [64, 16], [true, false]],
    ['a third after two that used up their own', [32, 32, 48], [true, true, true]],
  ])('each processor of a scope draws on its own bytes: %s', async (_name, sizes, ready) => {
    const scope = await loadWorklet(entry);
    const processors = sizes.map((size) => scope.construct('deepfilternet-processor', { wasmModule: module, entropy: entropy(size), attenuationLimit: 60 }));
    expect(processors.map((p) => p.port.posted)).toEqual(ready.map((ok) => [{ type: 'ready', ok }]));
    // Each model that was made keeps working on its own state.
    for (const [at, p] of processors.entries()) if (ready[at]) expect(run(p, 8)[400]!).toBeCloseTo(0.016 * 0.5, 5);
  });

  it('a trap after ready passes the voice through from then on and reaches the platform', async () => {
    const { p } = await make();
    // The stand-in traps on a frame that starts at 1000 or more; the first frame completes in
    // the fourth quantum.
    const loud = new Float32Array(128).fill(2000);
    for (let q = 0; q < 3; q++) quantum(p, loud);
    const output = new Float32Array(128);
    expect(() => p.process([[loud]], [[output]])).toThrow(/unreachable/);
    expect(output[0]).toBe(2000);
    expect(quantum(p, 0.3)[0]).toBeCloseTo(0.3, 6);
  });

  it('destroy ends the processor at its next quantum; a second destroy changes nothing', async () => {
    const { p } = await make();
    p.port.send({ type: 'destroy' });
    p.port.send({ type: 'destroy' });
    expect(p.process([[new Float32Array(128)]], [[new Float32Array(128)]])).toBe(false);
  });

  it('with no input or output channel it writes nothing', async () => {
    const { p } = await make();
    expect(p.process([[]], [[new Float32Array(128)]])).toBe(true);
    expect(p.process([[new Float32Array(128)]], [[]])).toBe(true);
  });
});

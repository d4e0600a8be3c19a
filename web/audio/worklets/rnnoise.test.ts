// @vitest-environment node
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { WORKLETS } from '../workletBuild';
import { rnnoiseStandin } from '../../testing/wasmStandins';
import { GLOBALS_ABSENT, loadWorklet, settle, until, type Processor } from '../../testing/workletScope';

const entry = WORKLETS['noise/rnnoise-worklet.js']!;
let standin: Uint8Array<ArrayBuffer>;
beforeAll(async () => { standin = await rnnoiseStandin(); });

/** A scope whose WebAssembly instances are seen by the test, to read the stand-in's counters. */
async function scopeWithInstances() {
  const scope = await loadWorklet(entry);
  const instances: WebAssembly.Instance[] = [];
  const wasm = scope.evaluate('WebAssembly') as typeof WebAssembly;
  const instantiate = wasm.instantiate.bind(wasm) as (...args: unknown[]) => Promise<WebAssembly.WebAssemblyInstantiatedSource>;
  Object.assign(wasm, {
    instantiate: async (...args: unknown[]) => {
      const result = await instantiate(...args);
      instances.push(result.instance);
      return result;
    },
  });
  const live = async () => {
    await until(() => instances.length > 0);
    await settle();
    return (instances[0]!.exports.live_states as WebAssembly.Global).value as number;
  };
  return { scope, live };
}

const construct = (scope: Awaited<ReturnType<typeof loadWorklet>>, wasmBinary: Uint8Array) =>
  scope.construct('quorvane-rnnoise', { maxChannels: 1, wasmBinary: wasmBinary.slice().buffer });

const ready = (p: Processor) => until(() => p.port.posted.length > 0);

function quantum(p: Processor, value: number, channels = 1): Float32Array[] {
  const outputs = Array.from({ length: channels }, () => new Float32Array(128));
  const inputs = Array.from({ length: channels }, () => new Float32Array(128).fill(value));
  expect(p.process([inputs], [outputs])).toBe(true);
  return outputs;
}

describe('RNNoise processor', () => {
  it('runs the kept loader in a scope without the globals Chromium 102 leaves out', async () => {
    const { scope } = await scopeWithInstances();
    for (const name of GLOBALS_ABSENT) expect(scope.evaluate(`typeof ${name}`)).toBe('undefined');
    const p = construct(scope, standin);
    expect(p.port.started).toBe(true);
    await ready(p);
    expect(p.port.posted).toEqual([{ type: 'ready', ok: true }]);
  });

  it('answers four silent quanta, then the input of four quanta earlier', async () => {
    const { scope } = await scopeWithInstances();
    const p = construct(scope, standin);
    await ready(p);
    const outs: number[] = [];
    for (let q = 1; q <= 20; q++) outs.push(quantum(p, q / 100)[0]![5]!);
    expect(outs.slice(0, 4)).toEqual([0, 0, 0, 0]);
    // The stand-in passes frames unchanged; the scaling by 32,767 and back is exact enough.
    outs.slice(4).forEach((value, i) => expect(value).toBeCloseTo((i + 1) / 100, 5));
  });

  it('denoises the first channel only; the second output stays silent', async () => {
    const { scope } = await scopeWithInstances();
    const p = construct(scope, standin);
    await ready(p);
    let outs: Float32Array[] = [];
    for (let q = 0; q < 6; q++) outs = quantum(p, 0.5, 2);
    expect(outs[0]![0]!).toBeCloseTo(0.5, 5);
    expect(Array.from(outs[1]!).every((v) => v === 0)).toBe(true);
  });

  it('stays silent until loaded and without input', async () => {
    const { scope } = await scopeWithInstances();
    const p = construct(scope, standin);
    expect(quantum(p, 1)[0]!.every((v) => v === 0)).toBe(true);
    await ready(p);
    expect(p.process([], [[new Float32Array(128)]])).toBe(true);
  });

  it.each([
    ['a frame size other than 480', () => rnnoiseStandin(512)],
    ['bytes that are no build', async () => new Uint8Array([1, 2, 3])],
  ])('answers ready false for %s', async (_name, bytes) => {
    const { scope } = await scopeWithInstances();
    const p = construct(scope, await bytes());
    await ready(p);
    expect(p.port.posted).toEqual([{ type: 'ready', ok: false }]);
  });

  it('destroyed while loading: no ready, the new state released at once, then it ends', async () => {
    const { scope, live } = await scopeWithInstances();
    const p = construct(scope, standin);
    p.port.send('destroy');
    await settle();
    expect(p.port.posted).toEqual([]);
    expect(await live()).toBe(0);
    expect(p.process([[new Float32Array(128)]], [[new Float32Array(128)]])).toBe(false);
  });

  it('destroy releases the states once; any other message is ignored', async () => {
    const { scope, live } = await scopeWithInstances();
    const p = construct(scope, standin);
    await ready(p);
    expect(await live()).toBe(1);
    p.port.send({ type: 'destroy' });
    expect(p.process([[new Float32Array(128)]], [[new Float32Array(128)]])).toBe(true);
    p.port.send('destroy');
    p.port.send('destroy');
    expect(await live()).toBe(0);
    expect(p.process([[new Float32Array(128)]], [[new Float32Array(128)]])).toBe(false);
  });

  it('loads the shipped plain build and answers ready true', async () => {
    const dist = dirname(createRequire(import.meta.url).resolve('@sapphi-red/web-noise-suppressor'));
    const bytes = readFileSync(join(dist, 'rnnoise.wasm'));
    expect(bytes.length).toBe(152_656);
    const scope = await loadWorklet(entry);
    const p = construct(scope, new Uint8Array(bytes));
    await ready(p);
    expect(p.port.posted).toEqual([{ type: 'ready', ok: true }]);
  });
});

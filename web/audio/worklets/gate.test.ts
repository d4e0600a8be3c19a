// @vitest-environment node
import { beforeAll, describe, expect, it } from 'vitest';
import { WORKLETS } from '../workletBuild';
import { GLOBALS_ABSENT, loadWorklet, type Processor, type WorkletScope } from '../../testing/workletScope';

let scope: WorkletScope;
beforeAll(async () => { scope = await loadWorklet(WORKLETS['audio-gate.js']!); });

const block = (value: number, length = 128) => new Float32Array(length).fill(value);

function run(gate: Processor, input: Float32Array | null): Float32Array {
  const output = new Float32Array(128);
  expect(gate.process(input ? [[input]] : [[]], [[output]])).toBe(true);
  return output;
}

const gate = (options: object) => scope.construct('quorvane-gate', options);
const gainOf = (p: Processor) => p.gain as number;
const holdOf = (p: Processor) => p.hold as number;

describe('voice gate', () => {
  it('runs in a scope without the globals Chromium 102 leaves out', () => {
    for (const name of GLOBALS_ABSENT) expect(scope.evaluate(`typeof ${name}`)).toBe('undefined');
  });

  it('opens from gain 0: 0.5 at sample 58, 0.79 at the end of the first block', () => {
    const out = run(gate({ mode: 'open', thresholdDb: -42 }), block(1));
    expect(out[56]!).toBeLessThan(0.5);
    expect(out[57]!).toBeGreaterThan(0.5);
    expect(out[127]!).toBeCloseTo(0.79, 2);
  });

  it.each([
    ['at the threshold is voice', 0.1, -20, true],
    ['below the threshold is not', 0.0999, -20, false],
  ])('a block whose level is %s', (_name, value, thresholdDb, voice) => {
    const p = gate({ mode: 'vad', thresholdDb });
    run(p, block(value));
    expect(holdOf(p) > 0).toBe(voice);
  });

  it('holds "vad" open for 112 quiet blocks and closes on the 113th', () => {
    const p = gate({ mode: 'vad', thresholdDb: -30 });
    run(p, block(0.5));
    for (let i = 0; i < 112; i++) run(p, block(0));
    expect(holdOf(p)).toBeGreaterThan(0);
    const before = gainOf(p);
    run(p, block(0));
    expect(holdOf(p)).toBe(0);
    expect(gainOf(p)).toBeLessThan(before);
    // After the hold the gain decays: a loud input now passes only faintly.
    for (let i = 0; i < 4; i++) run(p, block(0.01));
    expect(gainOf(p)).toBeLessThan(0.01);
  });

  it('opens "ptt" on a press and closes it on configure even while held', () => {
    const p = gate({ mode: 'ptt', thresholdDb: -42 });
    expect(run(p, block(1))[127]).toBe(0);
    p.port.send({ pressed: true });
    expect(run(p, block(1))[127]!).toBeGreaterThan(0.7);
    p.port.send({ mode: 'ptt', thresholdDb: -42 });
    expect((p.config as { pressed: boolean }).pressed).toBe(false);
    for (let i = 0; i < 3; i++) run(p, block(1));
    expect(gainOf(p)).toBeLessThan(0.01);
  });

  it('a message with mode and pressed leaves pressed false and the hold at 0', () => {
    const p = gate({ mode: 'vad', thresholdDb: -42 });
    run(p, block(1));
    p.port.send({ mode: 'ptt', thresholdDb: -42, pressed: true });
    expect(holdOf(p)).toBe(0);
    expect((p.config as { pressed: boolean }).pressed).toBe(false);
    const before = gainOf(p);
    run(p, block(1));
    expect(gainOf(p)).toBeLessThan(before);
  });

  it('an unknown mode keeps the gate closed', () => {
    expect(run(gate({ mode: 'loud', thresholdDb: -90 }), block(1))[127]).toBe(0);
  });

  it('with no input writes zeros and keeps gain and hold', () => {
    const p = gate({ mode: 'vad', thresholdDb: -42 });
    run(p, block(1));
    const [gain, hold] = [gainOf(p), holdOf(p)];
    expect(Array.from(run(p, null))).toEqual(Array.from(block(0)));
    expect([gainOf(p), holdOf(p)]).toEqual([gain, hold]);
  });

  it('{end: true} ends it: the next block answers false and writes nothing', () => {
    const p = gate({ mode: 'open' });
    run(p, block(1));
    p.port.send({ end: true });
    const output = new Float32Array(128);
    expect(p.process([[block(1)]], [[output]])).toBe(false);
    expect(Array.from(output)).toEqual(Array.from(block(0)));
    expect(p.config).toEqual({ mode: 'open', thresholdDb: -42, pressed: false });
  });

  it('passes only the first channel of two into one output channel', () => {
    const p = gate({ mode: 'open' });
    const output = new Float32Array(128);
    p.process([[block(1), block(-1)]], [[output]]);
    expect(output[127]!).toBeGreaterThan(0);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeStream } from '../testing/media';
import {
  FakeAnalyser, FakeAudioElement, FakeCompressor, FakeContext, FakeGain, installFakeAudio,
} from '../testing/webAudio';
import { levelTarget, timeConstant } from './remoteVoiceLeveler';

// A fresh module graph each test: the shared context is made once per page.
let RemoteVoiceLeveler: typeof import('./remoteVoiceLeveler').RemoteVoiceLeveler;
let primeTones: typeof import('./tones').primeTones;
beforeEach(async () => {
  installFakeAudio();
  vi.resetModules();
  ({ RemoteVoiceLeveler } = await import('./remoteVoiceLeveler'));
  ({ primeTones } = await import('./tones'));
});
afterEach(() => { vi.unstubAllGlobals(); vi.useRealTimers(); });

/** Builds one more leveller; its nodes are the last ones made in the shared context. */
function build(autoLevel = true) {
  const stream = new FakeStream();
  const from = FakeContext.made[0]?.nodes.length ?? 0;
  const leveler = new RemoteVoiceLeveler(stream as unknown as MediaStream, { autoLevel });
  const ctx = leveler.context as unknown as FakeContext;
  const own = (kind: string) => ctx.nodes.slice(from).filter((n) => n.kind === kind);
  const [gain, trim] = own('gain') as [FakeGain, FakeGain];
  const [compressor, limiter] = own('compressor') as [FakeCompressor, FakeCompressor];
  const analyser = own('analyser')[0] as FakeAnalyser;
  const chain = [own('source')[0]!, analyser, gain, compressor, limiter, trim];
  return { stream, leveler, ctx, gain, trim, compressor, limiter, analyser, chain };
}

describe('levelling target', () => {
  it.each([
    [0.0059, null],
    [0.006, 5],
    [0.009, 5],
    [0.03, 3],
    [0.09, 1],
    [0.9, 0.1],
    [1.8, 0.05],
    [2.5, 0.05],
  ])('rms %s gives %s', (rms, target) => {
    const got = levelTarget(rms);
    if (target === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(target, 10);
  });

  it.each([
    [0.5, 1, 0.03],
    [1, 1, 0.6],
    [2, 1, 0.6],
  ])('target %s from gain %s moves with time constant %s', (target, current, constant) => {
    expect(timeConstant(target, current)).toBe(constant);
  });
});

describe('RemoteVoiceLeveler', () => {
  it('builds input → analyser → gain → compressor → limiter → trim in the shared context, ending in the trim', () => {
    const { leveler, ctx, compressor, limiter, trim, chain } = build();
    expect(ctx.options).toEqual({ latencyHint: 'interactive', sampleRate: 48_000 });
    chain.slice(0, -1).forEach((node, i) => expect([...node.links]).toEqual([chain[i + 1]]));
    expect([leveler.output, trim.links.size, ctx.byKind('destination')]).toEqual([trim, 0, []]);
    expect([compressor.threshold.value, compressor.knee.value, compressor.attack.value, compressor.release.value])
      .toEqual([-22, 18, 0.003, 0.25]);
    expect([limiter.threshold.value, limiter.knee.value, limiter.attack.value, limiter.release.value])
      .toEqual([-4, 0, 0.001, 0.12]);
  });

  it('keeps the received stream playing in a muted element until close', () => {
    const { stream, leveler } = build();
    const [element] = FakeAudioElement.made;
    expect(element).toMatchObject({ muted: true, srcObject: stream, paused: false });
    leveler.close();
    expect(element).toMatchObject({ srcObject: null, paused: true });
  });

  it.each([
    [true, 4, 20, 0.35],
    [false, 1, 1, 1],
  ])('configure(%s): ratios %s and %s, trim toward %s, gain toward 1', (autoLevel, ratio, limit, trimTarget) => {
    const { leveler, gain, trim, compressor, limiter } = build(!autoLevel);
    gain.gain.targets = [];
    leveler.configure(autoLevel);
    expect(leveler.enabled).toBe(autoLevel);
    expect([compressor.ratio.value, limiter.ratio.value]).toEqual([ratio, limit]);
    expect(trim.gain.targets.at(-1)).toEqual([trimTarget, 1.5, 0.03]);
    expect(gain.gain.targets).toEqual([[1, 1.5, 0.03]]);
  });

  it.each([
    ['a loud voice is brought down fast', 0.9, 1, [0.1, 0.03]],
    ['a quiet one is brought up slowly', 0.03, 1, [3, 0.6]],
    // The samples are 32-bit floats: the equal gain is the target of the stored value.
    ['an equal target counts as rising', 0.09, levelTarget(Math.fround(0.09))!, [1, 0.6]],
    ['silence leaves the gain alone', 0.005, 1, null],
  ])('tick: %s', (_name, level, current, expected) => {
    const { leveler, gain, analyser } = build();
    gain.gain.targets = [];
    gain.gain.value = current;
    analyser.samples.fill(level);
    leveler.tick();
    if (expected === null) return expect(gain.gain.targets).toEqual([]);
    const [target, start, constant] = gain.gain.targets[0]!;
    expect(target).toBeCloseTo(expected[0]!, 6);
    expect([start, constant]).toEqual([1.5, expected[1]]);
  });

  it('ticks every 100 ms, and does nothing while automatic level is off', () => {
    // Fake timers: the leveller's own interval, run forward by the test.
    vi.useFakeTimers();
    const { leveler, gain, analyser } = build(false);
    analyser.samples.fill(0.9);
    gain.gain.targets = [];
    vi.advanceTimersByTime(300);
    expect(gain.gain.targets).toEqual([]);
    leveler.configure(true);
    gain.gain.targets = [];
    vi.advanceTimersByTime(100);
    expect(gain.gain.targets).toHaveLength(1);
    expect(gain.gain.targets[0]![0]).toBeCloseTo(0.1, 6);
    leveler.close();
    vi.advanceTimersByTime(500);
    expect(gain.gain.targets).toHaveLength(1);
  });

  it('levellers and tones share one context; each new leveller asks it to run', () => {
    FakeContext.resume = 'stay';
    const resume = vi.spyOn(FakeContext.prototype, 'resume');
    const first = build();
    const second = build();
    primeTones();
    expect(FakeContext.made).toEqual([first.ctx]);
    expect(second.ctx).toBe(first.ctx);
    expect(resume).toHaveBeenCalledTimes(3);
  });

  it('close takes only its own nodes out of the graph, the trim too, not the received track, and keeps the context', () => {
    const other = build();
    const { stream, leveler, ctx, chain } = build();
    leveler.close();
    chain.forEach((node) => expect([node.disconnects, node.links.size]).toEqual([[undefined], 0]));
    expect(stream.tracks[0]!.stopped).toBe(0);
    expect([ctx.closed, ctx.state]).toEqual([0, 'running']);
    other.chain.slice(0, -1).forEach((node, i) => expect([...node.links]).toEqual([other.chain[i + 1]]));
  });

  it.each(['source', 'compressor', 'gain'])('a refused %s throws, leaves the context open and takes out what it made', (step) => {
    FakeContext.failOn = step;
    expect(() => new RemoteVoiceLeveler(new FakeStream() as unknown as MediaStream, { autoLevel: true }))
      .toThrow(`${step} refused`);
    const [ctx] = FakeContext.made;
    expect(ctx!.closed).toBe(0);
    expect(ctx!.nodes.every((node) => node.disconnects.length === 1)).toBe(true);
    FakeContext.failOn = null;
    expect(build().ctx).toBe(ctx);
  });
});

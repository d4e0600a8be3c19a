import { beforeEach, afterEach, describe, expect, it, vi } from 'vitest';
import { FakeAudioElement, FakeContext, FakeGain, type FakeNode, installFakeAudio } from '../testing/webAudio';
import { NO_OUTPUT_CHOICE_TEXT } from './outputDevice';
import { plugAudioSettings } from '../testing/store';

/** An element that can choose its output, as Chromium's can. */
class RoutableElement extends FakeAudioElement {
  static refuse: string | null = null;
  sinkId = '';
  async setSinkId(id: string) {
    await Promise.resolve();
    if (id === RoutableElement.refuse) throw new DOMException('Requested device not found', 'NotFoundError');
    this.sinkId = id;
  }
}

// A fresh module graph each test: the mix and its context are made once per page.
let voiceMix: typeof import('./voiceMix').voiceMix;
beforeEach(async () => {
  installFakeAudio();
  RoutableElement.refuse = null;
  vi.stubGlobal('Audio', RoutableElement);
  vi.resetModules();
  plugAudioSettings(await import('../core/registry'));
  ({ voiceMix } = await import('./voiceMix'));
});
afterEach(() => { vi.unstubAllGlobals(); });

/** The mix with `count` voices added; the bus is the first gain it made, each voice's gain follows. */
function mixWith(count: number) {
  const mix = voiceMix();
  const ctx = mix.context as unknown as FakeContext;
  const sources = Array.from({ length: count }, () => new FakeGain('gain', ctx));
  const voices = sources.map((source, i) => mix.add(source as unknown as AudioNode, 0.5 + i / 10, false));
  const [bus] = ctx.byKind('gain') as FakeGain[];
  const gains = sources.map((source) => [...source.links][0] as FakeGain);
  return { mix, ctx, bus: bus!, voices, gains };
}

const element = () => FakeAudioElement.made[0] as RoutableElement | undefined;
const sinkOf = (ctx: FakeContext) => ctx.byKind('destination')[0] as (FakeNode & { stream: unknown }) | undefined;

describe('the voice mix', () => {
  it('each voice through its own gain into one bus on the context\'s own output; one mix a page', () => {
    const { mix, ctx, bus, gains } = mixWith(2);
    expect(voiceMix()).toBe(mix);
    expect(FakeContext.made).toEqual([ctx]);
    expect(ctx.options).toEqual({ latencyHint: 'interactive', sampleRate: 48_000 });
    expect(gains.map((gain) => [[...gain.links], gain.gain.value])).toEqual([[[bus], 0.5], [[bus], 0.6]]);
    expect([...bus.links]).toEqual([ctx.destination]);
    expect(FakeAudioElement.made).toEqual([]);
  });

  it('a voice\'s gain is its volume, 0 while muted; removing it takes only its gain out, once', () => {
    const { voices, gains, bus } = mixWith(2);
    const [first, second] = voices;
    first!.volume = 0.3;
    expect([first!.volume, gains[0]!.gain.value]).toEqual([0.3, 0.3]);
    first!.muted = true;
    first!.volume = 0.8;
    expect([first!.muted, first!.volume, gains[0]!.gain.value]).toEqual([true, 0.8, 0]);
    first!.muted = false;
    expect(gains[0]!.gain.value).toBe(0.8);
    second!.remove();
    second!.remove();
    expect([gains[1]!.disconnects, [...gains[0]!.links]]).toEqual([[undefined], [bus]]);
  });

  it.each(['', 'android:speaker'])('routed to %j it plays on the context\'s own output, with no element', async (outputId) => {
    const { mix, ctx, bus } = mixWith(1);
    await mix.route(outputId);
    expect([[...bus.links], FakeAudioElement.made, sinkOf(ctx)]).toEqual([[ctx.destination], [], undefined]);
  });

  it('a chosen device: one element routed there plays the mix, until the default comes back', async () => {
    const { mix, ctx, bus } = mixWith(2);
    await mix.route('headset');
    await mix.route('headset');
    const sink = sinkOf(ctx)!;
    expect([FakeAudioElement.made.length, element()!.sinkId, element()!.srcObject, element()!.paused]).toEqual([1, 'headset', sink.stream, false]);
    expect([...bus.links]).toEqual([sink]);
    await mix.route('');
    expect([...bus.links]).toEqual([ctx.destination]);
    expect([element()!.paused, element()!.srcObject]).toEqual([true, null]);
  });

  it('on a chosen device the element plays only while the mix holds a voice', async () => {
    const { mix, ctx, voices } = mixWith(1);
    await mix.route('headset');
    voices[0]!.remove();
    expect([element()!.paused, element()!.srcObject]).toEqual([true, null]);
    mix.add(new FakeGain('gain', ctx) as unknown as AudioNode, 1, false);
    expect([element()!.paused, element()!.srcObject]).toEqual([false, sinkOf(ctx)!.stream]);
  });

  it('a refused device rejects and leaves the mix where it played', async () => {
    const { mix, ctx, bus } = mixWith(1);
    await mix.route('headset');
    RoutableElement.refuse = 'gone';
    vi.stubGlobal('navigator', { mediaDevices: { enumerateDevices: async () => [] } });
    await expect(mix.route('gone')).rejects.toThrow('Выбранное устройство вывода не найдено');
    expect([element()!.sinkId, [...bus.links], element()!.paused]).toEqual(['headset', [sinkOf(ctx)], false]);
  });

  it('without output choice a chosen device rejects with the text and the mix stays on the default', async () => {
    vi.stubGlobal('Audio', FakeAudioElement);
    const { mix, ctx, bus } = mixWith(1);
    await expect(mix.route('headset')).rejects.toThrow(NO_OUTPUT_CHOICE_TEXT);
    expect([[...bus.links], element()!.paused]).toEqual([[ctx.destination], true]);
  });

  it('a device choice that settles after a later routing is dropped', async () => {
    const { mix, ctx, bus } = mixWith(1);
    const chosen = mix.route('headset');
    await mix.route('');
    await chosen;
    expect([[...bus.links], element()!.srcObject]).toEqual([[ctx.destination], null]);
  });
});

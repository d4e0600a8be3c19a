import { beforeEach, afterEach, describe, expect, it, vi } from 'vitest';
import { FakeAudioElement, FakeContext, FakeGain, type FakeNode, installFakeAudio } from '../testing/webAudio';
import { NO_OUTPUT_CHOICE_TEXT } from './outputDevice';
import { plugAudioSettings } from '../testing/store';
import { device, installDevices, type DeviceSystem } from '../testing/mediaDevices';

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

const HEADSET = device('audiooutput', 'headset', 'Наушники');
const ABSENT_TEXT = 'Выбранное устройство вывода не найдено. Подключите его или выберите другое в настройках звука.';

// A fresh module graph each test: the mix and its context are made once per page.
let voiceMix: typeof import('./voiceMix').voiceMix;
let system: DeviceSystem;
beforeEach(async () => {
  installFakeAudio();
  ({ system } = installDevices([HEADSET]));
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

/** The mix's element and the media-stream destination it plays, the newest made. */
const element = () => FakeAudioElement.made.at(-1) as RoutableElement | undefined;
const sinkOf = (ctx: FakeContext) => ctx.byKind('destination').at(-1) as (FakeNode & { stream: unknown }) | undefined;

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

  it('on a chosen device the element plays only while the mix holds a voice; the next voice waits for its routing', async () => {
    const { mix, ctx, voices, bus } = mixWith(1);
    await mix.route('headset');
    voices[0]!.remove();
    expect([element()!.paused, element()!.srcObject, [...bus.links]]).toEqual([true, null, [ctx.destination]]);
    mix.add(new FakeGain('gain', ctx) as unknown as AudioNode, 1, false);
    expect([element()!.paused, [...bus.links]]).toEqual([true, [ctx.destination]]);
    await mix.route('headset');
    expect([element()!.paused, element()!.srcObject]).toEqual([false, sinkOf(ctx)!.stream]);
  });

  it.each<[string, string, () => void, string]>([
    ['not listed', 'gone', () => undefined, ABSENT_TEXT],
    ['refused by the platform', 'headset', () => { RoutableElement.refuse = 'headset'; }, 'Requested device not found'],
  ])('a device %s rejects, and the mix plays on the default output meanwhile', async (_name, outputId, arrange, text) => {
    const { mix, ctx, bus } = mixWith(1);
    await mix.route('headset');
    arrange();
    await expect(mix.route(outputId)).rejects.toThrow(text);
    expect([[...bus.links], element()!.paused, element()!.srcObject]).toEqual([[ctx.destination], true, null]);
  });

  // The engine takes the id of an output that went away without a word: only its list tells.
  it('a chosen device that goes away: the default output meanwhile, told once, and back once it is listed again', async () => {
    const { mix, ctx, bus } = mixWith(1);
    const tell = vi.fn();
    mix.follow('headset', tell);
    await vi.waitFor(() => expect([...bus.links]).toEqual([sinkOf(ctx)]));
    system.devices = [];
    system.changed();
    await vi.waitFor(() => expect([...bus.links]).toEqual([ctx.destination]));
    // A voice that arrives meanwhile (the room joined again) tells nothing new.
    mix.add(new FakeGain('gain', ctx) as unknown as AudioNode, 1, false);
    mix.follow('headset', tell);
    system.changed();
    await vi.waitFor(() => expect(tell).toHaveBeenCalled());
    system.devices = [HEADSET];
    system.changed();
    await vi.waitFor(() => expect([...bus.links]).toEqual([sinkOf(ctx)]));
    expect([element()!.sinkId, element()!.paused, tell.mock.calls.map(([failure]) => (failure as Error).message)])
      .toEqual(['headset', false, [ABSENT_TEXT]]);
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

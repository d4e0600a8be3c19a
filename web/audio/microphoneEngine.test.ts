import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeStream } from '../testing/media';
import {
  EMPTY_WASM, FakeAnalyser, FakeContext, FakeWorkletNode, installFakeAudio, installFetch, type FakeNode,
} from '../testing/webAudio';
import { until } from '../testing/until';
import type { MicrophoneSettings } from './microphoneEngine';

async function engineModule() {
  vi.resetModules();
  return import('./microphoneEngine');
}

const settings = (change: Partial<MicrophoneSettings> = {}): MicrophoneSettings => ({
  inputId: '', denoiser: 'off', noiseSuppression: false, echoCancellation: true, mode: 'vad', thresholdDb: -42, ...change,
});

let capture: FakeStream;
let getUserMedia: ReturnType<typeof installFakeAudio>['getUserMedia'];

beforeEach(() => {
  ({ capture, getUserMedia } = installFakeAudio());
  installFetch({
    '/noise/rnnoise_simd.wasm': { status: 200, body: EMPTY_WASM.slice() },
    '/noise/df_bg.wasm': { status: 404, body: 'missing' },
  });
  FakeWorkletNode.onMade = (node) => {
    if (node.name !== 'quorvane-gate') setTimeout(() => node.port.emit({ type: 'ready', ok: true }), 0);
  };
});
afterEach(() => { vi.unstubAllGlobals(); vi.useRealTimers(); });

const gateOf = () => FakeWorkletNode.made.find((n) => n.name === 'quorvane-gate')!;

/** The page's context stays running with none of the engine's links left in it, and a made gate ended. */
function expectReleased(ctx: FakeContext) {
  expect(ctx.closed).toBe(0);
  expect(ctx.nodes.filter((node) => node.links.size > 0)).toEqual([]);
  const gate = FakeWorkletNode.made.find((n) => n.name === 'quorvane-gate');
  if (gate) expect(gate.port.posted.at(-1)).toEqual({ end: true });
}
const suppressorOf = () => FakeWorkletNode.made.find((n) => n.name !== 'quorvane-gate');

describe('MicrophoneEngine.create', () => {
  it.each([
    ['basic', { denoiser: 'basic' }, true, null],
    ['rnnoise', { denoiser: 'rnnoise' }, false, 'quorvane-rnnoise'],
    ['off', { denoiser: 'off', noiseSuppression: true }, false, null],
    ['empty with platform suppression', { denoiser: '', noiseSuppression: true }, true, null],
    ['empty without it', { denoiser: '', noiseSuppression: false }, false, null],
    ['an unknown kind', { denoiser: 'speex', noiseSuppression: true }, false, null],
  ])('%s: noiseSuppression %s, suppressor node %s', async (_name, change, noiseSuppression, node) => {
    const { MicrophoneEngine } = await engineModule();
    const engine = await MicrophoneEngine.create(settings(change));
    expect(getUserMedia).toHaveBeenCalledWith({
      video: false, audio: { noiseSuppression, echoCancellation: true, autoGainControl: true },
    });
    expect(suppressorOf()?.name ?? null).toBe(node);
    expect(engine.denoiser === null).toBe(node === null);
  });

  it.each([
    ['', undefined],
    ['mic-2', { exact: 'mic-2' }],
  ])('inputId %j captures with deviceId %j; autoGainControl whatever else is set', async (inputId, deviceId) => {
    const { MicrophoneEngine } = await engineModule();
    await MicrophoneEngine.create(settings({ inputId, echoCancellation: false }));
    const audio = (getUserMedia.mock.calls[0]![0] as { audio: MediaTrackConstraints }).audio;
    expect(audio.deviceId).toEqual(deviceId);
    expect(audio.autoGainControl).toBe(true);
    expect(audio.echoCancellation).toBe(false);
  });

  it('builds source → analyser, source → suppressor → gate → destination in the page\'s running 48 kHz context', async () => {
    const { MicrophoneEngine } = await engineModule();
    const engine = await MicrophoneEngine.create(settings({ denoiser: 'rnnoise', mode: 'ptt', thresholdDb: -30 }));
    const ctx = FakeContext.made[0]!;
    expect(ctx.options).toEqual({ latencyHint: 'interactive', sampleRate: 48_000 });
    expect(ctx.state).toBe('running');
    expect(ctx.modules).toEqual(['/noise/rnnoise-worklet.js', '/audio-gate.js']);
    const [source] = ctx.byKind('source');
    const [analyser] = ctx.byKind('analyser');
    const [destination] = ctx.byKind('destination');
    const gate = gateOf();
    expect([...source!.links]).toEqual([analyser, suppressorOf()]);
    expect([...suppressorOf()!.links]).toEqual([gate]);
    expect([...gate.links]).toEqual([destination]);
    expect(gate.options).toEqual({
      numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1],
      processorOptions: { mode: 'ptt', thresholdDb: -30, pressed: false },
    });
    expect(engine.stream).toBe((destination as unknown as { stream: unknown }).stream);
    expect(engine.input).toBe(capture);
  });

  it.each([
    ['a refused capture passes on', new DOMException('Permission denied', 'NotAllowedError'), 'Permission denied'],
    ['a device not there is named', new DOMException('Requested device not found', 'NotFoundError'), 'Выбранный микрофон не найден'],
  ])('%s, with nothing else made', async (_name, refusal, text) => {
    getUserMedia.mockRejectedValueOnce(refusal);
    vi.stubGlobal('navigator', { mediaDevices: { getUserMedia, enumerateDevices: async () => [] } });
    const { MicrophoneEngine } = await engineModule();
    await expect(MicrophoneEngine.create(settings({ inputId: 'gone' }))).rejects.toThrow(text);
    expect(FakeContext.made).toHaveLength(0);
  });

  it('a context that cannot be made stops the capture', async () => {
    FakeContext.failOn = 'context';
    const { MicrophoneEngine } = await engineModule();
    await expect(MicrophoneEngine.create(settings())).rejects.toThrow('no context');
    expect(capture.tracks[0]!.stopped).toBe(1);
  });

  it.each([
    ['the suppressor does not load', { denoiser: 'deepfilter' }, () => undefined, 'Не удалось загрузить модель DeepFilterNet', false],
    ['the gate module does not load', { denoiser: 'rnnoise' }, () => { FakeContext.failOn = 'module:/audio-gate.js'; }, 'module /audio-gate.js failed', true],
    ['a node cannot be made', { denoiser: 'rnnoise' }, () => { FakeContext.failOn = 'analyser'; }, 'analyser refused', true],
    ['the resume is refused', { denoiser: 'rnnoise' }, () => { FakeContext.resume = 'reject'; }, 'resume refused', true],
    ['the context resumes but does not run', { denoiser: 'off' }, () => { FakeContext.resume = 'stay'; }, 'Не удалось запустить аудиоконтекст', false],
  ])('%s: releases what it made and passes the error on', async (_name, change, arrange, text, hadSuppressor) => {
    arrange();
    const { MicrophoneEngine } = await engineModule();
    await expect(MicrophoneEngine.create(settings(change))).rejects.toThrow(text);
    expect(capture.tracks[0]!.stopped).toBe(1);
    expect(suppressorOf()?.port.posted ?? []).toEqual(hadSuppressor ? ['destroy'] : []);
    expectReleased(FakeContext.made[0]!);
  });

  it('a resume that never settles fails after 5,000 ms with the context text, releasing all', async () => {
    // Fake timers: the bound is the engine's own timer, run forward by the test.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    FakeContext.resume = 'never';
    const { MicrophoneEngine } = await engineModule();
    const pending = MicrophoneEngine.create(settings({ denoiser: 'rnnoise' }));
    const failed = expect(pending).rejects.toThrow('Не удалось запустить аудиоконтекст');
    await until(() => gateOf() !== undefined, () => vi.advanceTimersByTimeAsync(0));
    await vi.advanceTimersByTimeAsync(4_999);
    expect(capture.tracks[0]!.stopped).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    await failed;
    expect(capture.tracks[0]!.stopped).toBe(1);
    expect(suppressorOf()!.port.posted).toEqual(['destroy']);
    expectReleased(FakeContext.made[0]!);
  });
});

describe('a running engine', () => {
  it.each([
    ['silence', 0, -90],
    ['full scale', 1, 0],
    ['a 0.1 square', 0.1, -20],
  ])('level of %s is %s dBFS', async (_name, value, db) => {
    const { MicrophoneEngine } = await engineModule();
    const engine = await MicrophoneEngine.create(settings());
    (FakeContext.made[0]!.byKind('analyser')[0] as FakeAnalyser).samples.fill(value);
    expect(engine.level()).toBeCloseTo(db, 4);
  });

  it('configure and pushToTalk message the gate, also after close, without error', async () => {
    const { MicrophoneEngine } = await engineModule();
    const engine = await MicrophoneEngine.create(settings());
    engine.configure(settings({ mode: 'ptt', thresholdDb: -50, inputId: 'other' }));
    engine.pushToTalk(true);
    engine.close();
    engine.pushToTalk(false);
    expect(gateOf().port.posted).toEqual([{ mode: 'ptt', thresholdDb: -50 }, { pressed: true }, { end: true }, { pressed: false }]);
  });

  it('close releases everything once', async () => {
    const { MicrophoneEngine } = await engineModule();
    const engine = await MicrophoneEngine.create(settings({ denoiser: 'rnnoise' }));
    const ctx = FakeContext.made[0]!;
    engine.close();
    engine.close();
    expect(engine.closed).toBe(true);
    expect(suppressorOf()!.port.posted).toEqual(['destroy']);
    expect(capture.tracks[0]!.stopped).toBe(1);
    expect((engine.stream as unknown as FakeStream).tracks[0]!.stopped).toBe(1);
    expect(ctx.byKind('source')[0]!.disconnects).toEqual([undefined]);
    expect(gateOf().disconnects).toEqual([undefined]);
    expectReleased(ctx);
  });

  it('engines share the page\'s context, each with its own capture and gate, and one ending leaves the other', async () => {
    const { MicrophoneEngine } = await engineModule();
    const first = await MicrophoneEngine.create(settings());
    const second = await MicrophoneEngine.create(settings({ mode: 'open' }));
    const [firstGate, secondGate] = FakeWorkletNode.made;
    expect(FakeContext.made).toEqual([first.context]);
    expect(second.context).toBe(first.context);
    expect(getUserMedia).toHaveBeenCalledTimes(2);
    first.close();
    expect(firstGate!.port.posted).toEqual([{ end: true }]);
    expect([secondGate!.port.posted, secondGate!.links.size, (second.source as unknown as FakeNode).links.size]).toEqual([[], 1, 2]);
  });

  it('a suppressor failing after ready is bypassed, and the owner is told', async () => {
    const { MicrophoneEngine } = await engineModule();
    const onError = vi.fn();
    await MicrophoneEngine.create(settings({ denoiser: 'rnnoise' }), { onError });
    const source = FakeContext.made[0]!.byKind('source')[0]!;
    suppressorOf()!.dispatchEvent(new Event('processorerror'));
    expect(source.links.has(suppressorOf()!)).toBe(false);
    expect(source.links.has(gateOf())).toBe(true);
    expect(onError).toHaveBeenCalledWith(new Error('Ошибка аудиообработки rnnoise'));
  });

  it('a suppressor failing after close links nothing and tells no one', async () => {
    const { MicrophoneEngine } = await engineModule();
    const onError = vi.fn();
    const engine = await MicrophoneEngine.create(settings({ denoiser: 'rnnoise' }), { onError });
    engine.close();
    suppressorOf()!.dispatchEvent(new Event('processorerror'));
    expect(FakeContext.made[0]!.byKind('source')[0]!.links.size).toBe(0);
    expect(onError).not.toHaveBeenCalled();
  });
});

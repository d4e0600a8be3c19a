import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EMPTY_WASM, FakeContext, FakeWorkletNode, installFakeAudio, installFetch } from '../testing/webAudio';
import { until } from '../testing/until';

// Each test gets the factory afresh: its caches live for the module's life, as for a page's.
async function factory() {
  vi.resetModules();
  return import('./denoiser');
}

const wasmRoutes = () => ({
  '/noise/rnnoise_simd.wasm': { status: 200, body: EMPTY_WASM.slice() },
  '/noise/rnnoise.wasm': { status: 200, body: EMPTY_WASM.slice() },
  '/noise/df_bg.wasm': { status: 200, body: EMPTY_WASM.slice() },
});

/** Every suppressor node made from now on answers "ready" with `ok`. */
function answerReady(ok: unknown) {
  FakeWorkletNode.onMade = (node) => setTimeout(() => node.port.emit({ type: 'ready', ok }), 0);
}

const context = () => new AudioContext() as unknown as FakeContext;

beforeEach(() => { installFakeAudio(); });
afterEach(() => { vi.unstubAllGlobals(); vi.useRealTimers(); vi.restoreAllMocks(); });

describe('createDenoiser', () => {
  it.each(['basic', 'off', '', 'speex'])('kind %j gives null with nothing fetched, even at 44.1 kHz', async (kind) => {
    const fetchFn = installFetch(wasmRoutes());
    FakeContext.sampleRate = 44_100;
    const { createDenoiser } = await factory();
    const ctx = context();
    await expect(createDenoiser(ctx as never, kind)).resolves.toBeNull();
    expect(fetchFn).not.toHaveBeenCalled();
    expect(ctx.audioWorklet.addModule).not.toHaveBeenCalled();
  });

  it.each(['rnnoise', 'deepfilter'])('%s at 44.1 kHz fails with the 48 kHz text before loading', async (kind) => {
    const fetchFn = installFetch(wasmRoutes());
    FakeContext.sampleRate = 44_100;
    const { createDenoiser } = await factory();
    const ctx = context();
    await expect(createDenoiser(ctx as never, kind)).rejects.toThrow('Нейросетевое шумоподавление требует 48 кГц');
    expect(fetchFn).not.toHaveBeenCalled();
    expect(ctx.audioWorklet.addModule).not.toHaveBeenCalled();
  });

  it('RNNoise: the SIMD build when the probe validates, bytes to a node of one channel', async () => {
    const fetchFn = installFetch(wasmRoutes());
    answerReady(true);
    const { createDenoiser } = await factory();
    const ctx = context();
    const handle = await createDenoiser(ctx as never, 'rnnoise');
    expect(fetchFn.mock.calls.map((c) => c[0])).toEqual(['/noise/rnnoise_simd.wasm']);
    expect(ctx.modules).toEqual(['/noise/rnnoise-worklet.js']);
    const node = FakeWorkletNode.made[0]!;
    expect(handle!.node).toBe(node);
    expect(node.name).toBe('quorvane-rnnoise');
    const options = node.options.processorOptions as { maxChannels: number; wasmBinary: ArrayBuffer };
    expect(options.maxChannels).toBe(1);
    expect(new Uint8Array(options.wasmBinary)).toEqual(EMPTY_WASM);
    handle!.close();
    expect(node.port.posted).toEqual(['destroy']);
    expect(node.disconnects).toEqual([undefined]);
  });

  it('RNNoise: the plain build without SIMD; the bytes are fetched once for every context', async () => {
    const fetchFn = installFetch(wasmRoutes());
    answerReady(true);
    const validate = WebAssembly.validate.bind(WebAssembly);
    vi.spyOn(WebAssembly, 'validate').mockImplementation((bytes) => (bytes as Uint8Array).byteLength !== 31 && validate(bytes));
    const { createDenoiser } = await factory();
    await Promise.all([createDenoiser(context() as never, 'rnnoise'), createDenoiser(context() as never, 'rnnoise')]);
    await createDenoiser(context() as never, 'rnnoise');
    expect(fetchFn.mock.calls.map((c) => c[0])).toEqual(['/noise/rnnoise.wasm']);
    expect(FakeWorkletNode.made).toHaveLength(3);
  });

  it('DeepFilterNet: one compiled module, and each node its own 65,536 random bytes', async () => {
    const fetchFn = installFetch(wasmRoutes());
    answerReady(true);
    const { createDenoiser } = await factory();
    const ctx = context();
    const first = await createDenoiser(ctx as never, 'deepfilter');
    await createDenoiser(context() as never, 'deepfilter');
    expect(fetchFn).toHaveBeenCalledTimes(1);
    expect(ctx.modules).toEqual(['/noise/df-worklet.js']);
    const [a, b] = FakeWorkletNode.made as [FakeWorkletNode, FakeWorkletNode];
    expect(a.name).toBe('deepfilternet-processor');
    expect(a.options).toMatchObject({ numberOfInputs: 1, numberOfOutputs: 1, channelCount: 1, outputChannelCount: [1] });
    const optionsOf = (n: FakeWorkletNode) => n.options.processorOptions as { wasmModule: unknown; entropy: Uint8Array; attenuationLimit: number };
    expect(optionsOf(a).wasmModule).toBeInstanceOf(WebAssembly.Module);
    expect(optionsOf(a).wasmModule).toBe(optionsOf(b).wasmModule);
    expect(optionsOf(a).entropy).toHaveLength(65_536);
    expect(optionsOf(a).entropy).not.toEqual(optionsOf(b).entropy);
    expect(optionsOf(a).attenuationLimit).toBe(60);
    first!.close();
    expect(a.port.posted).toEqual([{ type: 'destroy' }]);
  });

  it.each([
    ['rnnoise', '/noise/rnnoise_simd.wasm', 404, EMPTY_WASM.slice(), 'Не удалось загрузить модель RNNoise'],
    ['rnnoise', '/noise/rnnoise_simd.wasm', 200, '<!doctype html>', 'Не удалось загрузить модель RNNoise'],
    ['deepfilter', '/noise/df_bg.wasm', 404, 'not found', 'Не удалось загрузить модель DeepFilterNet'],
    ['deepfilter', '/noise/df_bg.wasm', 200, '<!doctype html>', 'Не удалось загрузить модель DeepFilterNet'],
  ])('%s answered %s with status %s fails the load and is fetched again next time', async (kind, path, status, body, text) => {
    const fetchFn = installFetch({ ...wasmRoutes(), [path]: { status, body } });
    answerReady(true);
    const { createDenoiser } = await factory();
    await expect(createDenoiser(context() as never, kind)).rejects.toThrow(text);
    expect(FakeWorkletNode.made).toHaveLength(0);
    const again = installFetch(wasmRoutes());
    await expect(createDenoiser(context() as never, kind)).resolves.not.toBeNull();
    expect(fetchFn.mock.calls.map((c) => c[0])).toEqual([path]);
    expect(again.mock.calls.map((c) => c[0])).toEqual([path]);
  });

  it('a failed request passes the platform error on and loads again next time', async () => {
    installFetch({ '/noise/rnnoise_simd.wasm': 'network error' });
    const { createDenoiser } = await factory();
    await expect(createDenoiser(context() as never, 'rnnoise')).rejects.toThrow('Failed to load /noise/rnnoise_simd.wasm');
    const fetchFn = installFetch(wasmRoutes());
    answerReady(true);
    await createDenoiser(context() as never, 'rnnoise');
    expect(fetchFn).toHaveBeenCalledTimes(1);
  });

  it('a worklet module that does not load passes its error on; the cached bytes stay', async () => {
    const fetchFn = installFetch(wasmRoutes());
    answerReady(true);
    FakeContext.failOn = 'module:/noise/rnnoise-worklet.js';
    const { createDenoiser } = await factory();
    await expect(createDenoiser(context() as never, 'rnnoise')).rejects.toThrow('module /noise/rnnoise-worklet.js failed');
    FakeContext.failOn = null;
    await createDenoiser(context() as never, 'rnnoise');
    expect(fetchFn).toHaveBeenCalledTimes(1);
  });

  describe.each(['rnnoise', 'deepfilter'])('%s readiness', (kind) => {
    const destroy = kind === 'rnnoise' ? 'destroy' : { type: 'destroy' };

    it.each([
      ['ready false', (n: FakeWorkletNode) => n.port.emit({ type: 'ready', ok: false }), `Модель ${kind} недоступна на этом устройстве`],
      ['processorerror', (n: FakeWorkletNode) => n.dispatchEvent(new Event('processorerror')), `Ошибка аудиообработки ${kind}`],
    ])('%s: closes the node, then fails with its text', async (_name, act, text) => {
      installFetch(wasmRoutes());
      FakeWorkletNode.onMade = (node) => setTimeout(() => {
        node.port.emit({ type: 'other' });
        act(node);
      }, 0);
      const { createDenoiser } = await factory();
      await expect(createDenoiser(context() as never, kind)).rejects.toThrow(text);
      const node = FakeWorkletNode.made[0]!;
      expect(node.port.posted).toEqual([destroy]);
      expect(node.disconnects).toEqual([undefined]);
    });

    it('no answer within 20,000 ms of the node: closes it, then fails', async () => {
      // Fake timers: the wait is the factory's own 20 s timer, run forward by the test.
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
      installFetch(wasmRoutes());
      const { createDenoiser } = await factory();
      const pending = createDenoiser(context() as never, kind);
      const failed = expect(pending).rejects.toThrow(`Не удалось запустить ${kind}`);
      await until(() => FakeWorkletNode.made.length > 0);
      expect(FakeWorkletNode.made).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(19_999);
      expect(FakeWorkletNode.made[0]!.port.posted).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      await failed;
      expect(FakeWorkletNode.made[0]!.port.posted).toEqual([destroy]);
      expect(FakeWorkletNode.made[0]!.disconnects).toEqual([undefined]);
    });

    it('after ready, later errors and messages change nothing', async () => {
      installFetch(wasmRoutes());
      answerReady(true);
      const { createDenoiser } = await factory();
      const handle = await createDenoiser(context() as never, kind);
      const node = handle!.node as unknown as FakeWorkletNode;
      node.port.emit({ type: 'ready', ok: false });
      node.dispatchEvent(new Event('processorerror'));
      expect(node.port.posted).toEqual([]);
    });
  });
});

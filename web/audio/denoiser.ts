// The suppressor factory: loads a neural noise suppressor into one audio context and answers
// once its worklet reports that the model runs. The WebAssembly builds are loaded once a page.
import { readFile } from './readFile';

export type SuppressorKind = 'rnnoise' | 'deepfilter';

export interface SuppressorHandle {
  node: AudioWorkletNode;
  close: () => void;
}

export const RNNOISE_PROCESSOR = 'quorvane-rnnoise';
export const DEEPFILTER_PROCESSOR = 'deepfilternet-processor';
export const READY_TIMEOUT_MS = 20_000;
const ENTROPY_BYTES = 65_536;
const ATTENUATION_LIMIT_DB = 60;

export const TEXT_NEEDS_48K = 'Нейросетевое шумоподавление требует 48 кГц';
export const TEXT_RNNOISE_LOAD = 'Не удалось загрузить модель RNNoise';
export const TEXT_DEEPFILTER_LOAD = 'Не удалось загрузить модель DeepFilterNet';
export const unavailableText = (kind: SuppressorKind) => `Модель ${kind} недоступна на этом устройстве`;
export const processingErrorText = (kind: SuppressorKind) => `Ошибка аудиообработки ${kind}`;
export const startFailedText = (kind: SuppressorKind) => `Не удалось запустить ${kind}`;

// One function returning a 128-bit vector: i32.const 0, i8x16.splat, i8x16.popcnt.
const SIMD_PROBE = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, 0x03,
  0x02, 0x01, 0x00, 0x0a, 0x0a, 0x01, 0x08, 0x00, 0x41, 0x00, 0xfd, 0x0f, 0xfd, 0x62, 0x0b,
]);

let rnnoiseWasmPromise: Promise<ArrayBuffer> | null = null;
let deepFilterModulePromise: Promise<WebAssembly.Module> | null = null;

/**
 * A missing file comes back as the page with status 200 (host and development server alike),
 * so a body is taken only with a success status and only when it is a WebAssembly build.
 */
async function fetchBuild(path: string, failure: string): Promise<ArrayBuffer> {
  const { ok, bytes } = await readFile(path);
  if (!ok || !WebAssembly.validate(bytes)) throw new Error(failure);
  return bytes;
}

/** Keeps a load for the page's life; a failed one is forgotten so the next request loads again. */
function cached<T>(get: () => Promise<T> | null, set: (value: Promise<T> | null) => void, load: () => Promise<T>): Promise<T> {
  const existing = get();
  if (existing) return existing;
  const pending = load();
  set(pending);
  pending.catch(() => {
    if (get() === pending) set(null);
  });
  return pending;
}

function rnnoiseBytes(): Promise<ArrayBuffer> {
  return cached(() => rnnoiseWasmPromise, (p) => { rnnoiseWasmPromise = p; }, () => {
    const simd = WebAssembly.validate(SIMD_PROBE);
    return fetchBuild(simd ? '/noise/rnnoise_simd.wasm' : '/noise/rnnoise.wasm', TEXT_RNNOISE_LOAD);
  });
}

function deepFilterModule(): Promise<WebAssembly.Module> {
  return cached(() => deepFilterModulePromise, (p) => { deepFilterModulePromise = p; },
    async () => WebAssembly.compile(await fetchBuild('/noise/df_bg.wasm', TEXT_DEEPFILTER_LOAD)));
}

async function makeNode(context: AudioContext, kind: SuppressorKind): Promise<AudioWorkletNode> {
  if (kind === 'rnnoise') {
    const wasmBinary = await rnnoiseBytes();
    await context.audioWorklet.addModule('/noise/rnnoise-worklet.js');
    return new AudioWorkletNode(context, RNNOISE_PROCESSOR, { processorOptions: { maxChannels: 1, wasmBinary } });
  }
  const wasmModule = await deepFilterModule();
  await context.audioWorklet.addModule('/noise/df-worklet.js');
  return new AudioWorkletNode(context, DEEPFILTER_PROCESSOR, {
    numberOfInputs: 1,
    numberOfOutputs: 1,
    channelCount: 1,
    outputChannelCount: [1],
    processorOptions: {
      wasmModule,
      entropy: crypto.getRandomValues(new Uint8Array(ENTROPY_BYTES)),
      attenuationLimit: ATTENUATION_LIMIT_DB,
    },
  });
}

function waitForReady(node: AudioWorkletNode, kind: SuppressorKind): Promise<void> {
  return new Promise((resolve, reject) => {
    let settled = false;
    const settle = (error: Error | null) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      if (error) reject(error);
      else resolve();
    };
    const timer = setTimeout(() => settle(new Error(startFailedText(kind))), READY_TIMEOUT_MS);
    node.port.onmessage = (event: MessageEvent) => {
      const data = event.data as { type?: unknown; ok?: unknown } | null;
      if (data?.type !== 'ready') return;
      settle(data.ok === true ? null : new Error(unavailableText(kind)));
    };
    node.addEventListener('processorerror', () => settle(new Error(processingErrorText(kind))));
  });
}

export async function createDenoiser(context: AudioContext, kind: string): Promise<SuppressorHandle | null> {
  if (kind !== 'rnnoise' && kind !== 'deepfilter') return null;
  if (context.sampleRate !== 48_000) throw new Error(TEXT_NEEDS_48K);
  const node = await makeNode(context, kind);
  const close = () => {
    node.port.postMessage(kind === 'rnnoise' ? 'destroy' : { type: 'destroy' });
    node.disconnect();
  };
  try {
    await waitForReady(node, kind);
  } catch (error) {
    close();
    throw error;
  }
  return { node, close };
}

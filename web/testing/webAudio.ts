// Stand-ins for the Web Audio and capture objects that jsdom lacks. They record what the code
// under test builds and links, so tests can check the graph and its release.
import { vi } from 'vitest';
import { FakeStream } from './media';

export class FakeParam {
  targets: [number, number, number][] = [];
  constructor(public value = 0) {}
  setTargetAtTime(target: number, start: number, constant: number) {
    this.targets.push([target, start, constant]);
    return this;
  }
}

export class FakeNode extends EventTarget {
  links = new Set<FakeNode>();
  disconnects: (FakeNode | undefined)[] = [];
  /** `made` false: a node of the context itself, not among those the code made. */
  constructor(readonly kind: string, readonly context: FakeContext, made = true) {
    super();
    if (made) context.nodes.push(this);
  }
  connect<T extends FakeNode>(target: T): T {
    this.links.add(target);
    return target;
  }
  disconnect(target?: FakeNode) {
    this.disconnects.push(target);
    if (target) this.links.delete(target);
    else this.links.clear();
  }
}

export class FakeMessagePort {
  posted: unknown[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  postMessage(data: unknown) { this.posted.push(data); }
  /** A message from the processor. */
  emit(data: unknown) { this.onmessage?.({ data }); }
}

export class FakeWorkletNode extends FakeNode {
  port = new FakeMessagePort();
  constructor(context: FakeContext, readonly name: string, readonly options: Record<string, unknown> = {}) {
    super(`worklet:${name}`, context);
    FakeWorkletNode.made.push(this);
    FakeWorkletNode.onMade?.(this);
  }
  static made: FakeWorkletNode[] = [];
  static onMade: ((node: FakeWorkletNode) => void) | null = null;
}

export class FakeAnalyser extends FakeNode {
  fftSize = 2048;
  samples = new Float32Array(2048);
  getFloatTimeDomainData(target: Float32Array) { target.set(this.samples.subarray(0, target.length)); }
}

export class FakeGain extends FakeNode {
  gain = new FakeParam(1);
}

export class FakeCompressor extends FakeNode {
  threshold = new FakeParam(-24);
  knee = new FakeParam(30);
  ratio = new FakeParam(12);
  attack = new FakeParam(0.003);
  release = new FakeParam(0.25);
}

export type Resume = 'run' | 'stay' | 'reject' | 'never';

export class FakeContext {
  static made: FakeContext[] = [];
  static sampleRate = 48_000;
  static resume: Resume = 'run';
  static failOn: string | null = null;
  nodes: FakeNode[] = [];
  /** The context's own output. */
  readonly destination = new FakeNode('speakers', this, false);
  state = 'suspended';
  currentTime = 1.5;
  closed = 0;
  closeSettled = false;
  readonly sampleRate: number;
  readonly modules: string[] = [];
  audioWorklet = {
    addModule: vi.fn(async (url: string) => {
      if (FakeContext.failOn === `module:${url}`) throw new Error(`module ${url} failed`);
      this.modules.push(url);
    }),
  };

  constructor(readonly options: AudioContextOptions = {}) {
    if (FakeContext.failOn === 'context') throw new Error('no context');
    this.sampleRate = options.sampleRate ?? FakeContext.sampleRate;
    FakeContext.made.push(this);
  }

  private make<T>(kind: string, build: () => T): T {
    if (FakeContext.failOn === kind) throw new Error(`${kind} refused`);
    return build();
  }
  createMediaStreamSource(stream: unknown) {
    return this.make('source', () => Object.assign(new FakeNode('source', this), { stream }));
  }
  createMediaStreamDestination() {
    return this.make('destination', () => Object.assign(new FakeNode('destination', this), { stream: new FakeStream() }));
  }
  createAnalyser() { return this.make('analyser', () => new FakeAnalyser('analyser', this)); }
  createGain() { return this.make('gain', () => new FakeGain('gain', this)); }
  createDynamicsCompressor() { return this.make('compressor', () => new FakeCompressor('compressor', this)); }

  resume(): Promise<void> {
    switch (FakeContext.resume) {
      case 'never': return new Promise(() => undefined);
      case 'reject': return Promise.reject(new Error('resume refused'));
      case 'stay': return Promise.resolve();
      default:
        this.state = 'running';
        return Promise.resolve();
    }
  }
  close(): Promise<void> {
    this.closed++;
    this.state = 'closed';
    return Promise.resolve().then(() => { this.closeSettled = true; });
  }
  byKind(kind: string) { return this.nodes.filter((n) => n.kind === kind); }
}

export class FakeAudioElement {
  static made: FakeAudioElement[] = [];
  muted = false;
  srcObject: unknown = null;
  paused = true;
  constructor() { FakeAudioElement.made.push(this); }
  play() { this.paused = false; return Promise.resolve(); }
  pause() { this.paused = true; }
}

/** Puts the stand-ins in place of the platform's classes; undone by vi.unstubAllGlobals. */
export function installFakeAudio() {
  FakeContext.made = [];
  FakeContext.sampleRate = 48_000;
  FakeContext.resume = 'run';
  FakeContext.failOn = null;
  FakeWorkletNode.made = [];
  FakeWorkletNode.onMade = null;
  FakeAudioElement.made = [];
  vi.stubGlobal('AudioContext', FakeContext);
  vi.stubGlobal('AudioWorkletNode', FakeWorkletNode);
  vi.stubGlobal('Audio', FakeAudioElement);
  const capture = new FakeStream();
  const getUserMedia = vi.fn<(constraints: MediaStreamConstraints) => Promise<FakeStream>>(async () => capture);
  vi.stubGlobal('navigator', { mediaDevices: { getUserMedia } });
  return { capture, getUserMedia };
}

/** The smallest valid WebAssembly module. */
export const EMPTY_WASM = new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]);

type Route = { status: number; body: BodyInit } | 'network error';

/**
 * Answers every file request of the page from the table: a status and a body; a path not in it
 * gets the page with status 200, as the host and the development server answer a missing file.
 * The returned mock records the paths asked for.
 */
export function installFetch(routes: Record<string, Route>) {
  const requested = vi.fn<(path: string) => undefined>(() => undefined);
  class FakeRequest {
    status = 0;
    response: ArrayBuffer | null = null;
    responseType = '';
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    private path = '';
    open(_method: string, path: string) { this.path = path; }
    send() {
      requested(this.path);
      const route = routes[this.path] ?? { status: 200, body: '<!doctype html><title>page</title>' };
      void (async () => {
        if (route === 'network error') return this.onerror?.();
        this.status = route.status;
        this.response = await new Response(route.body).arrayBuffer();
        this.onload?.();
      })();
    }
  }
  vi.stubGlobal('XMLHttpRequest', FakeRequest);
  return requested;
}

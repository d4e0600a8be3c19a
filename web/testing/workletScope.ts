// Runs a built worklet module in a V8 context that has only what Chromium 102 gives an audio
// worklet scope: no TextDecoder, TextEncoder, crypto, fetch, timers, performance or queueMicrotask.
import { runInContext, createContext } from 'node:vm';
import { buildWorklet } from '../audio/workletBuild';

export interface FakePort {
  onmessage: ((event: { data: unknown }) => void) | null;
  started: boolean;
  posted: unknown[];
  postMessage(data: unknown): void;
  start(): void;
  addEventListener(type: string, listener: (event: { data: unknown }) => void): void;
  /** Delivers a message from the page, as the platform does once the port is started. */
  send(data: unknown): void;
}

function fakePort(): FakePort {
  const listeners: ((event: { data: unknown }) => void)[] = [];
  let handler: FakePort['onmessage'] = null;
  const port: FakePort = {
    started: false,
    posted: [],
    get onmessage() { return handler; },
    set onmessage(value) { handler = value; port.started = true; },
    postMessage(data) { port.posted.push(data); },
    start() { port.started = true; },
    addEventListener(_type, listener) { listeners.push(listener); },
    send(data) {
      if (!port.started) return;
      handler?.({ data });
      for (const listener of listeners) listener({ data });
    },
  };
  return port;
}

export interface Processor {
  port: FakePort;
  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean;
  [key: string]: unknown;
}

export interface WorkletScope {
  /** Evaluates an expression inside the scope. */
  evaluate(expression: string): unknown;
  construct(name: string, processorOptions: unknown): Processor;
}

const built = new Map<string, Promise<string>>();

export async function loadWorklet(entry: string, rate = 48_000): Promise<WorkletScope> {
  if (!built.has(entry)) built.set(entry, buildWorklet(entry));
  const code = (await built.get(entry)!).replace(/import\.meta\.url/g, '"http://127.0.0.1/worklet.js"');
  const processors = new Map<string, new (options: unknown) => Processor>();
  const globals: Record<string, unknown> = {
    console,
    sampleRate: rate,
    currentFrame: 0,
    currentTime: 0,
    registerProcessor: (name: string, ctor: new (options: unknown) => Processor) => processors.set(name, ctor),
  };
  const context = createContext(globals);
  // The platform hands each processor its port before the constructor's own code runs.
  runInContext('var __nextPort; class AudioWorkletProcessor { constructor() { this.port = __nextPort; } }', context);
  runInContext(code, context, { filename: entry });
  return {
    evaluate: (expression) => runInContext(expression, context),
    construct(name, processorOptions) {
      const ctor = processors.get(name);
      if (!ctor) throw new Error(`no processor ${name}`);
      (context as { __nextPort?: FakePort }).__nextPort = fakePort();
      return new ctor({ processorOptions });
    },
  };
}

export const GLOBALS_ABSENT = ['TextDecoder', 'TextEncoder', 'crypto', 'fetch', 'setTimeout', 'performance', 'queueMicrotask'];

/** Lets pending promise callbacks of the scope run: a few turns of the event loop. */
export async function settle(turns = 30): Promise<void> {
  for (let i = 0; i < turns; i++) await new Promise((resolve) => setImmediate(resolve));
}


export { until } from './until';

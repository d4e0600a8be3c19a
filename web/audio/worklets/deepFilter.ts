// The DeepFilterNet suppressor: input is gathered into model frames, processed output is played
// a quantum at a time. Without a model, or while bypassed, the input passes unprocessed.
import './installDecoder';
import { df_create_default, df_free, df_get_frame_length, df_process_frame, df_set_atten_lim, initSync } from './dfGlue';
import { entropySource, scopeRandom, type RandomSource } from './entropy';

const PROCESSOR_NAME = 'deepfilternet-processor';
const WORKLET_QUANTUM = 128;
const fallbackRandom = scopeRandom();

interface DeepFilterOptions {
  wasmModule: WebAssembly.Module;
  entropy: Uint8Array;
  attenuationLimit?: number;
}

interface PortMessage {
  type?: unknown;
  value?: unknown;
}

class DeepFilterProcessor extends AudioWorkletProcessor {
  #closed = false;
  #handle = 0;
  #frameLength = 0;
  #input = new Float32Array(0);
  #output = new Float32Array(0);
  #temp = new Float32Array(0);
  #write = 0;
  #readIn = 0;
  #writeOut = 0;
  #readOut = 0;
  #ready = false;
  #bypass = false;
  /** This processor's bytes while the scope's crypto is the fallback; null with a crypto of its own. */
  #random: RandomSource | null = null;

  constructor(options: AudioWorkletProcessorOptions<DeepFilterOptions>) {
    super();
    const { wasmModule, entropy, attenuationLimit } = options.processorOptions;
    const scope = globalThis as { crypto?: unknown };
    // The scope is the context's, shared by its processors; each draws on its own bytes.
    if (typeof scope.crypto === 'undefined') scope.crypto = fallbackRandom;
    if (scope.crypto === fallbackRandom) this.#random = entropySource(entropy);
    try {
      initSync(wasmModule);
      this.#toModel();
      this.#handle = df_create_default(attenuationLimit ?? 100);
      this.#frameLength = df_get_frame_length(this.#handle);
      this.#input = new Float32Array(4 * this.#frameLength);
      this.#output = new Float32Array(4 * this.#frameLength);
      this.#temp = new Float32Array(this.#frameLength);
      this.#ready = true;
    } catch {
      this.#ready = false;
    }
    this.port.onmessage = (event: MessageEvent) => this.#onMessage(event.data as PortMessage);
    this.port.postMessage({ type: 'ready', ok: this.#ready });
  }

  /** Before every call into the model, which may ask the scope for random bytes: its own. */
  #toModel(): void {
    fallbackRandom.use(this.#random);
  }

  #onMessage(message: PortMessage): void {
    switch (message?.type) {
      case 'destroy':
        if (this.#handle !== 0) {
          try {
            this.#toModel();
            df_free(this.#handle);
          } catch { /* the state goes with the scope */ }
        }
        this.#handle = 0;
        this.#ready = false;
        this.#closed = true;
        break;
      case 'setAttenuationLimit':
        if (this.#ready && typeof message.value === 'number') {
          this.#toModel();
          df_set_atten_lim(this.#handle, message.value);
        }
        break;
      case 'setEnabled':
        this.#bypass = message.value === false;
        break;
    }
  }

  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean {
    if (this.#closed) return false;
    const input = inputs[0]?.[0];
    if (!input || !outputs[0]?.[0]) return true;
    if (!this.#ready || this.#bypass) {
      for (const output of outputs) for (const channel of output) channel.set(input);
      return true;
    }
    try {
      this.#run(input);
    } catch (error) {
      // A model that trapped is not trusted again: the voice passes unprocessed from now on,
      // and the error goes on to the platform, which tells the page.
      this.#bypass = true;
      for (const output of outputs) for (const channel of output) channel.set(input);
      throw error;
    }
    const ring = this.#output.length;
    if ((this.#writeOut - this.#readOut + ring) % ring >= WORKLET_QUANTUM) {
      for (const output of outputs) {
        for (const channel of output) {
          for (let i = 0; i < WORKLET_QUANTUM; i++) channel[i] = this.#output[(this.#readOut + i) % ring]!;
        }
      }
      this.#readOut = (this.#readOut + WORKLET_QUANTUM) % ring;
    }
    return true;
  }

  #run(input: Float32Array): void {
    this.#toModel();
    const size = this.#input.length;
    for (let i = 0; i < input.length; i++) {
      this.#input[this.#write] = input[i]!;
      this.#write = (this.#write + 1) % size;
    }
    while ((this.#write - this.#readIn + size) % size >= this.#frameLength) {
      for (let i = 0; i < this.#frameLength; i++) {
        this.#temp[i] = this.#input[this.#readIn]!;
        this.#readIn = (this.#readIn + 1) % size;
      }
      const processed = df_process_frame(this.#handle, this.#temp);
      const ring = this.#output.length;
      for (let i = 0; i < processed.length; i++) {
        this.#output[this.#writeOut] = processed[i]!;
        this.#writeOut = (this.#writeOut + 1) % ring;
      }
    }
  }
}

registerProcessor(PROCESSOR_NAME, DeepFilterProcessor);

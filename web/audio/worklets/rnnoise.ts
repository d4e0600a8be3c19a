// The RNNoise suppressor: a ring of 1,920 samples per channel, denoised in frames of 480 on a
// fixed schedule, so the output is the input of four quanta earlier.
import { Rnnoise, type DenoiseState } from 'rnnoise-loader';

const QUANTUM = 128;
const FRAME = 480;
const RING = 1920;
const SCALE = 32767;

interface ChannelDenoiser {
  process(input: Float32Array, output: Float32Array): void;
  destroy(): void;
}

function channelDenoiser(state: DenoiseState): ChannelDenoiser {
  const ring = new Float32Array(RING);
  let write = 0;
  let frame = 960;
  let destroyed = false;
  return {
    process(input, output) {
      ring.set(input, write);
      write = (write + QUANTUM) % RING;
      // A frame is complete at these positions; the one at 1,440 one quantum after the wrap.
      if (write === 128 || write === 512 || write === 1024 || write === 1536) {
        frame = (frame + FRAME) % RING;
        const samples = ring.subarray(frame, frame + FRAME);
        for (let i = 0; i < FRAME; i++) samples[i] = samples[i]! * SCALE;
        state.processFrame(samples);
        for (let i = 0; i < FRAME; i++) samples[i] = samples[i]! / SCALE;
      }
      const read = (write + 1280) % RING;
      output.set(ring.subarray(read, read + QUANTUM));
    },
    destroy() {
      if (destroyed) return;
      destroyed = true;
      state.destroy();
    },
  };
}

function channelSet(rnnoise: Rnnoise, maxChannels: number): ChannelDenoiser[] {
  if (rnnoise.frameSize !== FRAME) throw new Error(`RNNoise frame size ${rnnoise.frameSize}, expected ${FRAME}`);
  const channels: ChannelDenoiser[] = [];
  try {
    for (let i = 0; i < maxChannels; i++) channels.push(channelDenoiser(rnnoise.createDenoiseState()));
  } catch (error) {
    for (const channel of channels) channel.destroy();
    throw error;
  }
  return channels;
}

interface RnnoiseOptions {
  maxChannels: number;
  wasmBinary: ArrayBuffer;
}

class RnnoiseProcessor extends AudioWorkletProcessor {
  destroyed = false;
  processor: ChannelDenoiser[] | undefined;
  readonly maxChannels: number;

  constructor(options: AudioWorkletProcessorOptions<RnnoiseOptions>) {
    super();
    this.maxChannels = options.processorOptions.maxChannels;
    // Setting onmessage starts the port; a listener added alone would never hear "destroy".
    this.port.onmessage = (event: MessageEvent) => {
      if (event.data === 'destroy') this.destroy();
    };
    void this.load(options.processorOptions);
  }

  async load({ wasmBinary, maxChannels }: RnnoiseOptions): Promise<void> {
    try {
      const channels = channelSet(await Rnnoise.loadBinary(wasmBinary), maxChannels);
      if (this.destroyed) {
        for (const channel of channels) channel.destroy();
        return;
      }
      this.processor = channels;
      this.port.postMessage({ type: 'ready', ok: true });
    } catch {
      if (!this.destroyed) this.port.postMessage({ type: 'ready', ok: false });
    }
  }

  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean {
    if (this.destroyed) return false;
    const input = inputs[0];
    const output = outputs[0];
    if (!input || input.length === 0 || !output || !this.processor) return true;
    const count = Math.min(input.length, this.maxChannels);
    for (let i = 0; i < count; i++) {
      const out = output[i];
      if (out) this.processor[i]!.process(input[i]!, out);
    }
    return true;
  }

  destroy(): void {
    this.destroyed = true;
    if (this.processor) for (const channel of this.processor) channel.destroy();
    this.processor = undefined;
  }
}

registerProcessor('quorvane-rnnoise', RnnoiseProcessor);

// The voice gate: passes the first input channel through a smoothed gain that opens always
// ("open"), while the block is loud enough or its hold runs ("vad"), or while push-to-talk is
// held ("ptt"). Any other mode keeps it closed. It runs until its engine sends {end: true}: the
// page's audio context outlives the engine, and would go on calling a processor that stays alive.

interface GateConfig {
  mode: string;
  thresholdDb: number;
  pressed: boolean;
}

interface GateMessage extends Partial<GateConfig> {
  end?: boolean;
}

const HOLD_SECONDS = 0.3;
const RAMP = 0.012;

class QuorvaneGate extends AudioWorkletProcessor {
  config: GateConfig;
  hold = 0;
  gain = 0;
  ended = false;

  constructor(options: AudioWorkletProcessorOptions<Partial<GateConfig>>) {
    super();
    this.config = { mode: 'open', thresholdDb: -42, pressed: false, ...options.processorOptions };
    this.port.onmessage = (event: MessageEvent) => this.apply(event.data as GateMessage);
  }

  apply({ end, ...message }: GateMessage): void {
    if (end === true) this.ended = true;
    this.config = { ...this.config, ...message };
    // A new mode starts from a clean state: no hold left, push-to-talk released.
    if (typeof message.mode === 'string' && message.mode !== '') {
      this.hold = 0;
      this.config.pressed = false;
    }
  }

  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean {
    if (this.ended) return false;
    const output = outputs[0]?.[0];
    if (!output) return true;
    const input = inputs[0]?.[0];
    if (!input) {
      output.fill(0);
      return true;
    }
    let sum = 0;
    for (let i = 0; i < input.length; i++) sum += input[i]! * input[i]!;
    const level = 20 * Math.log10(Math.sqrt(sum / input.length) + 1e-9);
    if (level >= this.config.thresholdDb) this.hold = HOLD_SECONDS * sampleRate;
    else this.hold = Math.max(0, this.hold - input.length);
    const { mode, pressed } = this.config;
    const active = mode === 'open' || (mode === 'vad' && this.hold > 0) || (mode === 'ptt' && pressed);
    const target = active ? 1 : 0;
    let gain = this.gain;
    for (let i = 0; i < output.length; i++) {
      gain += (target - gain) * RAMP;
      output[i] = (input[i] ?? 0) * gain;
    }
    this.gain = gain;
    return true;
  }
}

registerProcessor('quorvane-gate', QuorvaneGate);

class AudioGate extends AudioWorkletProcessor {
  process() { return true; }
}
registerProcessor("audio-gate", AudioGate);

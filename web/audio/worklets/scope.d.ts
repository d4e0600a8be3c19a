// The globals of an audio worklet scope, as far as the processors use them.
declare abstract class AudioWorkletProcessor {
  readonly port: MessagePort;
  constructor();
}
interface AudioWorkletProcessorOptions<T> {
  processorOptions: T;
}
declare function registerProcessor(name: string, processor: new (options: any) => AudioWorkletProcessor): void;
declare const sampleRate: number;

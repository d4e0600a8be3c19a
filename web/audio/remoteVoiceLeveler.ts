// Levels one received voice toward a fixed loudness, then compresses, limits and trims it.
// With automatic level off the voice passes at unit gain, ratio 1 and no trim. Every leveller
// builds its graph on the page's shared context, ending in its trim, which the caller connects
// (the voice mix), and takes only its own nodes apart on close.
import { rms } from './level';
import { sharedAudioContext } from './sharedContext';

export const TICK_MS = 100;
const SILENCE_RMS = 0.006;
const TARGET_RMS = 0.09;
const MIN_GAIN = 0.05;
const MAX_GAIN = 5;
export const FALL_SECONDS = 0.03;
export const RISE_SECONDS = 0.6;
const TRIM_ON = 0.35;

/** The levelling gain for a measured rms, or null when the voice is too quiet to measure. */
export function levelTarget(measured: number): number | null {
  if (measured < SILENCE_RMS) return null;
  return Math.max(MIN_GAIN, Math.min(MAX_GAIN, TARGET_RMS / measured));
}

/** A louder voice is brought down quickly, a quieter one up slowly. */
export function timeConstant(target: number, current: number): number {
  return target < current ? FALL_SECONDS : RISE_SECONDS;
}

export class RemoteVoiceLeveler {
  readonly context: AudioContext;
  readonly input: MediaStreamAudioSourceNode;
  readonly gain: GainNode;
  readonly analyser: AnalyserNode;
  readonly compressor: DynamicsCompressorNode;
  readonly limiter: DynamicsCompressorNode;
  readonly trim: GainNode;
  readonly timer: ReturnType<typeof setInterval>;
  enabled: boolean;
  private readonly samples: Float32Array<ArrayBuffer>;
  // Chromium reads a remote WebRTC track in a context as silence until the stream also plays
  // in a media element; a muted one keeps it flowing.
  private readonly keepAlive: HTMLAudioElement;

  constructor(stream: MediaStream, settings: { autoLevel: boolean }) {
    this.context = sharedAudioContext();
    this.enabled = true;
    try {
      this.keepAlive = new Audio();
      this.keepAlive.muted = true;
      this.keepAlive.srcObject = stream;
      this.input = this.context.createMediaStreamSource(stream);
      this.analyser = this.context.createAnalyser();
      this.gain = this.context.createGain();
      this.compressor = this.context.createDynamicsCompressor();
      setCompressor(this.compressor, -22, 18, 4, 0.003, 0.25);
      this.limiter = this.context.createDynamicsCompressor();
      setCompressor(this.limiter, -4, 0, 20, 0.001, 0.12);
      this.trim = this.context.createGain();
      this.input.connect(this.analyser).connect(this.gain).connect(this.compressor).connect(this.limiter)
        .connect(this.trim);
      this.configure(settings.autoLevel);
      this.samples = new Float32Array(this.analyser.fftSize);
    } catch (error) {
      this.disconnectNodes();
      throw error;
    }
    this.timer = setInterval(() => this.tick(), TICK_MS);
    this.keepAlive.play().catch(() => undefined);
    this.context.resume().catch(() => undefined);
  }

  /** The end of the graph, for the caller to connect. */
  get output(): AudioNode {
    return this.trim;
  }

  tick(): void {
    if (!this.enabled) return;
    this.analyser.getFloatTimeDomainData(this.samples);
    const target = levelTarget(rms(this.samples));
    if (target === null) return;
    const gain = this.gain.gain;
    gain.setTargetAtTime(target, this.context.currentTime, timeConstant(target, gain.value));
  }

  configure(autoLevel: boolean): void {
    this.enabled = autoLevel;
    const now = this.context.currentTime;
    this.trim.gain.setTargetAtTime(autoLevel ? TRIM_ON : 1, now, FALL_SECONDS);
    this.gain.gain.setTargetAtTime(1, now, FALL_SECONDS);
    this.compressor.ratio.value = autoLevel ? 4 : 1;
    this.limiter.ratio.value = autoLevel ? 20 : 1;
  }

  close(): void {
    clearInterval(this.timer);
    this.disconnectNodes();
    this.keepAlive.pause();
    this.keepAlive.srcObject = null;
  }

  // The context outlives the leveller: its nodes leave the graph instead. A constructor that
  // failed part-way has only some of them.
  private disconnectNodes(): void {
    const nodes: (AudioNode | undefined)[] = [this.input, this.analyser, this.gain, this.compressor,
      this.limiter, this.trim];
    for (const node of nodes) node?.disconnect();
  }
}

function setCompressor(node: DynamicsCompressorNode, threshold: number, knee: number, ratio: number,
  attack: number, release: number): void {
  node.threshold.value = threshold;
  node.knee.value = knee;
  node.ratio.value = ratio;
  node.attack.value = attack;
  node.release.value = release;
}

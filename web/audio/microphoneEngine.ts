// One microphone capture on the page's shared 48 kHz context: source → (suppressor) → voice
// gate → a media-stream destination whose track the owner sends. A tap on the raw capture gives
// the level. The context outlives the engine, which takes only its own nodes apart.
import type { DeviceMark } from './audioSettings';
import { createDenoiser, processingErrorText, type SuppressorHandle, type SuppressorKind } from './denoiser';
import { lostText, openChosen, watchGone } from './deviceChoice';
import { shownLevelDb } from './level';
import { sharedAudioContext } from './sharedContext';

/** What the engine reads of the user's audio settings. */
export interface MicrophoneSettings {
  inputId: string;
  /** Finds the chosen microphone again when the engine lists it under another id. */
  inputMark?: DeviceMark;
  denoiser: string;
  noiseSuppression: boolean;
  echoCancellation: boolean;
  mode: string;
  thresholdDb: number;
}

export interface EngineOptions {
  /** Told when the suppressor fails while the engine runs; the voice then bypasses it. */
  onError?: (error: Error) => void;
  /**
   * Told once when a chosen microphone goes away while captured: its capture ends, or the
   * sound server moves it to another microphone, which the owner must not send unasked.
   */
  onLost?: (error: Error) => void;
}

export const GATE_PROCESSOR = 'quorvane-gate';
export const RESUME_TIMEOUT_MS = 5_000;
export const TEXT_CONTEXT_NOT_RUNNING = 'Не удалось запустить аудиоконтекст';

export function suppressorKind(settings: MicrophoneSettings): string {
  if (settings.denoiser !== '') return settings.denoiser;
  return settings.noiseSuppression ? 'basic' : 'off';
}

export function captureConstraints(settings: MicrophoneSettings): MediaStreamConstraints {
  const audio: MediaTrackConstraints = {
    noiseSuppression: suppressorKind(settings) === 'basic',
    echoCancellation: settings.echoCancellation,
    autoGainControl: true,
  };
  if (settings.inputId !== '') audio.deviceId = { exact: settings.inputId };
  return { video: false, audio };
}

/**
 * Captures the chosen microphone: by the id it has in this document, else the device its mark
 * finds; a device not there rejects with a text that names it.
 */
function captureChosen(settings: MicrophoneSettings): Promise<MediaStream> {
  return openChosen('audioinput', settings.inputId, () => settings.inputMark,
    (inputId) => navigator.mediaDevices.getUserMedia(captureConstraints({ ...settings, inputId })));
}

/**
 * Resumes the context and waits until it runs. A plain browser may keep resume() pending until
 * a user gesture, so the wait is bounded.
 */
function runContext(context: AudioContext): Promise<void> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(TEXT_CONTEXT_NOT_RUNNING)), RESUME_TIMEOUT_MS);
    context.resume().then(() => {
      clearTimeout(timer);
      if (context.state === 'running') resolve();
      else reject(new Error(TEXT_CONTEXT_NOT_RUNNING));
    }, (error: unknown) => {
      clearTimeout(timer);
      reject(error);
    });
  });
}

export class MicrophoneEngine {
  closed = false;
  private unwatch: () => void = () => undefined;

  private constructor(
    readonly input: MediaStream,
    readonly context: AudioContext,
    readonly stream: MediaStream,
    readonly gate: AudioWorkletNode,
    readonly source: MediaStreamAudioSourceNode,
    readonly analyser: AnalyserNode,
    readonly denoiser: SuppressorHandle | null,
  ) {}

  static async create(settings: MicrophoneSettings, options: EngineOptions = {}): Promise<MicrophoneEngine> {
    const kind = suppressorKind(settings);
    const input = await captureChosen(settings);
    const stopCapture = () => input.getTracks().forEach((track) => track.stop());
    let context: AudioContext;
    try {
      context = sharedAudioContext();
    } catch (error) {
      stopCapture();
      throw error;
    }
    let denoiser: SuppressorHandle | null = null;
    let source: MediaStreamAudioSourceNode | undefined;
    let gate: AudioWorkletNode | undefined;
    let engine: MicrophoneEngine | undefined;
    try {
      denoiser = await createDenoiser(context, kind);
      await context.audioWorklet.addModule('/audio-gate.js');
      source = context.createMediaStreamSource(input);
      gate = new AudioWorkletNode(context, GATE_PROCESSOR, {
        numberOfInputs: 1,
        numberOfOutputs: 1,
        outputChannelCount: [1],
        processorOptions: { mode: settings.mode, thresholdDb: settings.thresholdDb, pressed: false },
      });
      const destination = context.createMediaStreamDestination();
      const analyser = context.createAnalyser();
      engine = new MicrophoneEngine(input, context, destination.stream, gate, source, analyser, denoiser);
      source.connect(analyser);
      if (denoiser) {
        source.connect(denoiser.node).connect(gate);
        engine.bypassOnFailure(denoiser, kind as SuppressorKind, options.onError);
      } else {
        source.connect(gate);
      }
      gate.connect(destination);
      await runContext(context);
      if (options.onLost && settings.inputId !== '') engine.watchInput(settings.inputMark, options.onLost);
      return engine;
    } catch (error) {
      // A made engine releases itself, so that a suppressor failing later finds it closed.
      if (engine) {
        engine.close();
      } else {
        denoiser?.close();
        stopCapture();
        source?.disconnect();
        if (gate) endGate(gate);
      }
      throw error;
    }
  }

  /**
   * A suppressor that fails after it was ready outputs silence; the voice goes around it so the
   * microphone is not left mute, and the owner is told.
   */
  private bypassOnFailure(denoiser: SuppressorHandle, kind: SuppressorKind, onError: ((error: Error) => void) | undefined): void {
    denoiser.node.addEventListener('processorerror', () => {
      if (this.closed) return;
      try { this.source.disconnect(denoiser.node); } catch { /* already apart */ }
      this.source.connect(this.gate);
      onError?.(new Error(processingErrorText(kind)));
    });
  }

  private watchInput(mark: DeviceMark | undefined, onLost: (error: Error) => void): void {
    const track = this.input.getAudioTracks()[0];
    const id = track?.getSettings().deviceId;
    if (!track || !id) return;
    const lost = () => {
      if (this.closed) return;
      this.unwatch();
      onLost(new Error(lostText(mark)));
    };
    const stopWatch = watchGone('audioinput', id, lost);
    track.addEventListener('ended', lost);
    this.unwatch = () => {
      stopWatch();
      track.removeEventListener('ended', lost);
    };
  }

  level(): number {
    const samples = new Float32Array(this.analyser.fftSize);
    this.analyser.getFloatTimeDomainData(samples);
    return shownLevelDb(samples);
  }

  configure(settings: MicrophoneSettings): void {
    this.gate.port.postMessage({ mode: settings.mode, thresholdDb: settings.thresholdDb });
  }

  pushToTalk(pressed: boolean): void {
    this.gate.port.postMessage({ pressed });
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.unwatch();
    this.denoiser?.close();
    this.input.getTracks().forEach((track) => track.stop());
    this.stream.getTracks().forEach((track) => track.stop());
    this.source.disconnect();
    endGate(this.gate);
  }
}

/** Takes the gate out of the graph and ends its processor, which the running context would keep calling. */
function endGate(gate: AudioWorkletNode): void {
  gate.disconnect();
  gate.port.postMessage({ end: true });
}

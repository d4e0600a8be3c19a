// All levelled voices of the page, each through a gain of its own (its volume, or 0 while
// muted), into one output: the shared context's own on the default output, or one element on a
// chosen device, since Chromium 102 routes only media elements. Every element that plays a stream
// made in the page runs an output stream of its own, so one serves every voice.
import { setOutputDevice } from './outputDevice';
import { sharedAudioContext } from './sharedContext';

/** One voice in the mix, set like the element it stands for. */
export class MixedVoice {
  private level = 1;
  private silenced = false;
  private removed = false;

  constructor(private readonly gain: GainNode, private readonly left: () => void) {}

  get volume(): number {
    return this.level;
  }

  set volume(value: number) {
    this.level = value;
    this.apply();
  }

  get muted(): boolean {
    return this.silenced;
  }

  set muted(value: boolean) {
    this.silenced = value;
    this.apply();
  }

  /** Takes the voice out of the mix, once. */
  remove(): void {
    if (this.removed) return;
    this.removed = true;
    this.gain.disconnect();
    this.left();
  }

  private apply(): void {
    this.gain.gain.value = this.silenced ? 0 : this.level;
  }
}

/** Ids beginning "android:" are routed by the Android host: the page plays on the default output. */
const isDefaultOutput = (outputId: string) => outputId === '' || outputId.startsWith('android:');

export class VoiceMix {
  readonly context = sharedAudioContext();
  private readonly bus: GainNode;
  /** Made with the first chosen device; plays only while the mix is routed there and holds a voice. */
  private device: { element: HTMLAudioElement; sink: MediaStreamAudioDestinationNode } | null = null;
  private onDevice = false;
  private voices = 0;
  /** Raised by every routing: a device choice that settles after a later one is dropped. */
  private routings = 0;

  constructor() {
    this.bus = this.context.createGain();
    this.bus.connect(this.context.destination);
  }

  /** Adds a voice; the caller connects nothing else from `source`. */
  add(source: AudioNode, volume: number, muted: boolean): MixedVoice {
    const gain = this.context.createGain();
    source.connect(gain).connect(this.bus);
    const voice = new MixedVoice(gain, () => {
      this.voices -= 1;
      this.syncElement();
    });
    voice.volume = volume;
    voice.muted = muted;
    this.voices += 1;
    this.syncElement();
    return voice;
  }

  /**
   * Sends the mix to the output device `outputId`. A refused device leaves the mix where it
   * played, and the platform's error (or the text of a system without output choice) rejects.
   */
  async route(outputId: string): Promise<void> {
    const routing = ++this.routings;
    if (isDefaultOutput(outputId)) {
      this.playOnDevice(false);
      return;
    }
    this.device ??= { element: new Audio(), sink: this.context.createMediaStreamDestination() };
    await setOutputDevice(this.device.element, outputId);
    if (routing === this.routings) this.playOnDevice(true);
  }

  private playOnDevice(onDevice: boolean): void {
    if (!this.device || onDevice === this.onDevice) return;
    this.onDevice = onDevice;
    const [to, from] = onDevice ? [this.device.sink, this.context.destination] : [this.context.destination, this.device.sink];
    this.bus.connect(to);
    this.bus.disconnect(from);
    this.syncElement();
  }

  private syncElement(): void {
    if (!this.device) return;
    const { element, sink } = this.device;
    if (this.onDevice && this.voices > 0) {
      if (element.srcObject !== sink.stream) element.srcObject = sink.stream;
      element.play().catch(() => undefined);
    } else if (element.srcObject) {
      element.pause();
      element.srcObject = null;
    }
  }
}

let mix: VoiceMix | null = null;

/** The page's mix, made with its first voice. */
export function voiceMix(): VoiceMix {
  mix ??= new VoiceMix();
  return mix;
}

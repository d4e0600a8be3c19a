// All levelled voices of the page, each through a gain of its own (its volume, or 0 while
// muted), into one output: the shared context's own on the default output, or one element on a
// chosen device, since Chromium 102 routes only media elements. Every element that plays a stream
// made in the page runs an output stream of its own, so one serves every voice.
import { onDeviceChange } from './deviceChanges';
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

/** What tells one failure from another. */
const textOf = (failure: unknown): string => String((failure as { message?: unknown } | null)?.message ?? failure);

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
  /** The output asked for last, routed again whenever the devices change. */
  private chosen = '';
  /** The text of the chosen output's failure as told; cleared once it plays there or another is chosen. */
  private told: string | null = null;
  private tell: (failure: unknown) => void = () => undefined;
  /** Ends the listening to the devices, while the mix holds a voice for a chosen output; null otherwise. */
  private unwatch: (() => void) | null = null;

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
      this.watchDevices();
      // The next voice plays where its routing finds the device: it may be gone by then.
      if (this.voices === 0) this.playOnDevice(false);
    });
    voice.volume = volume;
    voice.muted = muted;
    this.voices += 1;
    this.watchDevices();
    this.syncElement();
    return voice;
  }

  /**
   * Sends the mix to the output device `outputId`. A device that cannot be routed (gone, or
   * refused) leaves the mix on the default output, so that the voices stay heard, and its
   * failure rejects; the mix tries again whenever the devices change.
   */
  async route(outputId: string): Promise<void> {
    const routing = ++this.routings;
    if (outputId !== this.chosen) this.told = null;
    this.chosen = outputId;
    this.watchDevices();
    if (isDefaultOutput(outputId)) {
      this.playOnDevice(false);
      return;
    }
    this.device ??= { element: new Audio(), sink: this.context.createMediaStreamDestination() };
    try {
      await setOutputDevice(this.device.element, outputId);
    } catch (failure) {
      if (routing === this.routings) this.playOnDevice(false);
      throw failure;
    }
    if (routing !== this.routings) return;
    this.told = null;
    this.playOnDevice(true);
  }

  /** Routes as `route` does; a failure goes to `tell`, once while the chosen output fails so. */
  follow(outputId: string, tell: (failure: unknown) => void): void {
    this.tell = tell;
    this.route(outputId).catch((failure: unknown) => {
      const text = textOf(failure);
      if (outputId !== this.chosen || text === this.told) return;
      this.told = text;
      tell(failure);
    });
  }

  /** A chosen output that went away or came back: the list tells it, the platform's routing does not. */
  private watchDevices(): void {
    const wanted = this.voices > 0 && !isDefaultOutput(this.chosen);
    if (wanted && !this.unwatch) {
      this.unwatch = onDeviceChange(() => this.follow(this.chosen, this.tell));
    } else if (!wanted && this.unwatch) {
      this.unwatch();
      this.unwatch = null;
    }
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

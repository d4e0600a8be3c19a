// Stand-ins for the audio subsystem's leveller, voice mix and output routing, which need Web
// Audio and output devices that jsdom lacks. Test files put them in with
// `vi.mock('../../audio', () => import('../../testing/audioSubsystem'))`.
import { vi } from 'vitest';
import type { AudioEngineHandle } from '../calls/mesh/microphoneTrack';
import { FakeStream } from './media';

export { defaultAudioSettings } from '../audio/audioSettings';

export class RemoteVoiceLeveler {
  static all: RemoteVoiceLeveler[] = [];
  /** The next construction throws, as one without an audio context does. */
  static failNext = false;
  /** The end of the leveller's graph, which the mix takes. */
  readonly output = { node: 'trim' };
  autoLevel: boolean[] = [];
  closed = 0;
  constructor(readonly input: unknown, settings: { autoLevel: boolean }) {
    if (RemoteVoiceLeveler.failNext) {
      RemoteVoiceLeveler.failNext = false;
      throw new Error('no audio context');
    }
    this.autoLevel.push(settings.autoLevel);
    RemoteVoiceLeveler.all.push(this);
  }
  configure(autoLevel: boolean) { this.autoLevel.push(autoLevel); }
  close() { this.closed += 1; }
}

/** A voice in the fake mix: what it was added from and what the mesh set on it. */
export class FakeMixedVoice {
  removed = 0;
  constructor(readonly source: unknown, public volume: number, public muted: boolean) {}
  remove() { this.removed += 1; }
}

export const mix = {
  voices: [] as FakeMixedVoice[],
  route: vi.fn<(outputId: string) => Promise<void>>(async () => undefined),
  /** Routes and tells a failure, as the mix does while the output fails first. */
  follow(outputId: string, tell: (failure: unknown) => void) {
    mix.route(outputId).catch(tell);
  },
  add(source: unknown, volume: number, muted: boolean) {
    const voice = new FakeMixedVoice(source, volume, muted);
    mix.voices.push(voice);
    return voice;
  },
};

export const voiceMix = () => mix;

export const setOutputDevice = vi.fn<(element: HTMLMediaElement, outputId: string) => Promise<void>>(async () => undefined);

export const MicrophoneEngine = { create: vi.fn() };

/** A microphone engine whose output is one fake track. */
export class FakeEngine implements AudioEngineHandle {
  readonly stream = new FakeStream() as unknown as MediaStream;
  closed = 0;
  configured: unknown[] = [];
  pressed: boolean[] = [];
  /** What the owner gave to be told when the chosen microphone goes away. */
  lost: (failure: Error) => void = () => undefined;
  get track() { return this.stream.getAudioTracks()[0]!; }
  close() { this.closed += 1; }
  level() { return -30; }
  configure(settings: unknown) { this.configured.push(settings); }
  pushToTalk(pressed: boolean) { this.pressed.push(pressed); }
}

/** The voice code as the mesh loads it: these stand-ins. */
export const loadVoiceEngine = async () => ({ RemoteVoiceLeveler, setOutputDevice, MicrophoneEngine, voiceMix });

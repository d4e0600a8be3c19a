// The calls subsystem: the peer mesh of every session, the own voice (microphone, sound, the
// current call) with its buttons, the call lifecycle with its dialogs, the voice-connection bar,
// the dialog that switches voice rooms, and peer-to-peer files.
import './calls.css';
import { lazyPart } from '../core/lazyPart';
import { linkDown } from '../core/connection';
import { channelRoutes, joinHandlers, type Overlay, type Subsystem } from '../core/registry';
import { appStore } from '../core/store';
import { whenIdle } from '../core/whenIdle';
import { ActiveConnection } from './ActiveConnection';
import { reportAndroidVoice } from './androidVoice';
import { BarAudioButtons, PushToTalkButton, pushToTalkShown, RailAudioButtons } from './AudioButtons';
import { callLifecycle as callLifecycleOf } from './call';
import { DeferredMesh, type MeshFactory } from './deferredMesh';
import { filesPart } from './files';
import { attachMedia, mediaOf } from './media';
import { voiceEntries, voiceEvents, voiceSlice } from './voiceSlice';
import { VoiceSwitchDialog } from './VoiceSwitchDialog';

export type { LocalCallState } from './voiceSlice';

/** The code that loads with the first room or call. */
export const callsCode = lazyPart(() => import('./callsCode'));
const callLifecycle = callLifecycleOf(callsCode);
const files = filesPart(callsCode);

/** The mesh's maker, once its code and the code of every registered route are in. */
async function loadMeshFactory(): Promise<MeshFactory> {
  const [code, routes] = await Promise.all([callsCode.load(), Promise.all(channelRoutes().map((load) => load()))]);
  return (session, settings, keep) => code.createMesh(session, settings, keep, routes);
}

/** The first voice room or call of the page: from then on its peers may come at any moment. */
function roomOrCall(): boolean {
  const { room, voice, calls } = appStore.getState();
  return room.voiceRoomId !== '' || voice.currentCall !== null || calls.incomingCall !== null;
}

/** The session is up: from then on a call may ring. */
function sessionUp(): boolean {
  const { session, status } = appStore.getState().link;
  return session !== null && !linkDown(status);
}

/** Runs `step` the first time the store's state meets `condition`. */
function once(condition: () => boolean, step: () => void): void {
  const stop = appStore.subscribe(() => {
    if (!condition()) return;
    stop();
    step();
  });
}

function loadCode(): void {
  void loadMeshFactory().catch(() => undefined);
}

declare module '../core/registry' {
  interface Regions {
    /** The voice-connection bar, above the Android microphone dialog (70). */
    activeConnection: Overlay;
    /** Above the connection bar (80). */
    voiceSwitchDialog: Overlay;
  }
}

export const calls: Subsystem = {
  name: 'calls',
  slices: [voiceSlice, ...callLifecycle.slices, ...files.slices],
  // A new session's mesh starts with the audio settings in force; push-to-talk shows in that mode.
  reads: ['audio'],
  events: joinHandlers(voiceEvents, callLifecycle.events, files.events),
  frames: callLifecycle.frames,
  regions: {
    railEnd: RailAudioButtons,
    // First in the bar's left group: the screen's button, which comes after calls, follows them.
    barLeft: BarAudioButtons,
    barLeftEnd: PushToTalkButton,
    activeConnection: { layer: 70, component: ActiveConnection },
    voiceSwitchDialog: { layer: 80, component: VoiceSwitchDialog },
    ...callLifecycle.regions, ...files.regions,
  },
  entries: {
    ...callLifecycle.entries, ...files.entries,
    calls: { ...callLifecycle.entries.calls, ...voiceEntries, pushToTalkShown },
    media: { mediaOf },
  },
  startUp: async () => {
    reportAndroidVoice();
    // The code starts loading with the first room or call, before a peer needs it, and else
    // once the session is up and the page idle, so that a first ring shows as soon as a later one.
    once(roomOrCall, loadCode);
    once(sessionUp, () => whenIdle(loadCode));
  },
  channelRoute: files.channelRoute,
  signOut: callLifecycle.signOut,
  attachSession: (session) => {
    const { audio, voice } = appStore.getState();
    const media = new DeferredMesh(session, audio.settings, loadMeshFactory);
    attachMedia(session, media);
    media.setDeafened(voice.deafened);
  },
};

// The own voice: microphone, sound, push-to-talk, the peers' volumes, the current call and the
// voice room waiting to be switched to.
import { notify } from '../core/activity';
import type { Room, User } from '../core/protocol';
import type { SessionEventHandlers } from '../core/registry';
import { appStore, patchSlice, type AppState, type SliceSpec } from '../core/store';
import type { CallEntries } from './call/callSlice';
import { mediaOf } from './media';

/** The call this client places, answers or takes part in. */
export interface LocalCallState {
  callId: string;
  sessionId: string;
  /** The other party: the called user, the caller, or an adopted call's first other participant. */
  peer: User;
  /** Every participant, once the call's record or a move has named them. */
  members?: User[];
  state: string;
}

export interface VoiceSlice {
  micOn: boolean;
  micBusy: boolean;
  deafened: boolean;
  /** The push-to-talk button or key is held. */
  pttPressed: boolean;
  /** Raised after each peer-volume change, so a panel reads the new volume again. */
  volumeRevision: number;
  currentCall: LocalCallState | null;
  /** The voice room waiting for the user to confirm leaving the current one. */
  switchTarget: Room | null;
}

declare module '../core/sessionEvents' {
  interface SubsystemEvents {
    /** The chosen microphone went away while it was sent: the microphone is off, `message` says why. */
    'microphone.lost': { message: string };
  }
}

declare module '../core/store' {
  interface SubsystemSlices {
    voice: VoiceSlice;
  }
}

export const voiceSlice: SliceSpec<'voice'> = {
  key: 'voice',
  initial: () => ({
    micOn: false, micBusy: false, deafened: false, pttPressed: false, volumeRevision: 0, currentCall: null, switchTarget: null,
  }),
};

const currentMedia = () => mediaOf(appStore.getState().link.session);

export function setPushToTalk(pressed: boolean): void {
  patchSlice('voice', { pttPressed: pressed });
  currentMedia()?.pushToTalk(pressed);
}

/** Hands the volume to the session's media, which clamps and stores it, and has the panels read it again. */
export function setPeerVolume(peerId: string, volume: number): void {
  currentMedia()?.setPeerVolume(peerId, volume);
  patchSlice('voice', (voice) => ({ volumeRevision: voice.volumeRevision + 1 }));
}

export function peerVolume(peerId: string): number {
  return currentMedia()?.peerVolume(peerId) ?? 1;
}

export const voiceEvents: SessionEventHandlers = {
  /** The user leaves the voice room: the microphone stops before the leave goes out. */
  'voice.leaving': () => currentMedia()?.stopMicrophone(),
  /** A voice room that is gone (left, removed, or missing from a fresh record) takes the microphone with it. */
  'voice.cleared': () => patchSlice('voice', { micOn: false }),
  'microphone.lost': ({ message }) => {
    patchSlice('voice', { micOn: false });
    notify(message);
  },
};

/** The calls entries that read or ask this slice alone. */
export const voiceEntries = {
  hasCurrentCall: (state: AppState) => state.voice.currentCall !== null,
  callSession: () => appStore.getState().voice.currentCall?.sessionId ?? null,
  askRoomSwitch: (room: Room) => patchSlice('voice', { switchTarget: room }),
  setPushToTalk,
  peerVolume,
  setPeerVolume,
} satisfies Partial<CallEntries>;

// What the call dialogs show: the waiting offer, the add-participants choice and the Android
// microphone dialog.
import type { Bootstrap, Room, User } from '../../core/protocol';
import type { Overlay } from '../../core/registry';
import type { RealtimeSession } from '../../core/session';
import type { AppState, SliceSpec } from '../../core/store';

/** The offer shown to the called user. */
export interface IncomingCall {
  callId: string;
  /** Absent when the caller's client sends none: such an offer can only be dismissed. */
  sessionId?: string;
  from: User;
}

export interface CallsSlice {
  incomingCall: IncomingCall | null;
  addDialogOpen: boolean;
  /** The contacts ticked in the add dialog, in the order of ticking. */
  addParticipantIds: string[];
  /** The microphone failed on Android: the dialog sends the user to the app's settings. */
  androidMicDialog: boolean;
}

declare module '../../core/store' {
  interface SubsystemSlices {
    calls: CallsSlice;
  }
}

/** What other subsystems' flows ask of calls; `openDirect` is filled by communities. */
export interface CallEntries {
  /** Whether the user has queued call ends that still have to reach the server. */
  hasPendingEnds(userId: string): boolean;
  /** Delivers the queued call ends with the session's address and token. */
  flushPendingEnds(session: RealtimeSession): Promise<void>;
  /** Adopts or drops the account's active call from a fresh record. */
  reconcileActiveCall(bootstrap: Bootstrap, session: RealtimeSession, expectedSessionId: string | null): Promise<void>;
  /** Whether the state holds a current call, whatever its state. */
  hasCurrentCall(state: AppState): boolean;
  /** The current call's session, or null without a current call. */
  callSession(): string | null;
  /** Asks the user to confirm leaving the joined voice room for this one (the switch dialog). */
  askRoomSwitch(room: Room): void;
  toggleMicrophone(): void;
  toggleDeafen(): void;
  /** Holds or releases push-to-talk. */
  setPushToTalk(pressed: boolean): void;
  /** Whether the bottom bar shows the push-to-talk button (the bar makes room for it). */
  pushToTalkShown(state: AppState): boolean;
  /** The peer's listening volume; 1 without a session or a stored one. */
  peerVolume(peerId: string): number;
  setPeerVolume(peerId: string, volume: number): void;
  /** Shows the direct conversation with the user. */
  openDirect(user: User): void;
  /** Places a direct call to the user: opens the conversation and rings them. */
  startDirectCall(user: User): Promise<void>;
  hangUp(): Promise<void>;
  /** Opens the dialog that adds participants to the current call. */
  openAddParticipants(): void;
}

declare module '../../core/entries' {
  interface Entries {
    calls: CallEntries;
  }
}

declare module '../../core/registry' {
  interface Regions {
    /** The incoming or current call's dialog, above the update notice (50). */
    incomingCall: Overlay;
    /** Above the voice switch (90). */
    addParticipantsDialog: Overlay;
    /** Above the incoming call, below the connection bar (60). */
    androidMicDialog: Overlay;
  }
}

export const callsSlice: SliceSpec<'calls'> = {
  key: 'calls',
  initial: () => ({ incomingCall: null, addDialogOpen: false, addParticipantIds: [], androidMicDialog: false }),
};

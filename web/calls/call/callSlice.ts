// What the call dialogs show: the waiting offer and the add-participants choice.
import type { User } from '../../core/protocol';
import type { SliceSpec } from '../../core/store';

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
}

declare module '../../core/store' {
  interface SubsystemSlices {
    calls: CallsSlice;
  }
}

export const callsSlice: SliceSpec<'calls'> = {
  key: 'calls',
  initial: () => ({ incomingCall: null, addDialogOpen: false, addParticipantIds: [] }),
};

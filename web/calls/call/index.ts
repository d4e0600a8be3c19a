// The call lifecycle's part of the calls subsystem: its slice, events, dialogs and entries.
import type { Subsystem } from '../../core/registry';
import { patchSlice } from '../../core/store';
import { AddParticipantsDialog } from './AddParticipantsDialog';
import { callEvents } from './callEvents';
import { callsSlice } from './callSlice';
import { IncomingCallModal } from './IncomingCallModal';
import {
  dismissIncomingCall, hangUp, reconcileActiveCall, startDirectCall,
} from './lifecycle';
import { handleDeafenToggle, handleMicToggle } from './microphone';
import { flushPendingEnds, hasPendingEnds } from './pendingEnds';

export const callLifecycle = {
  slices: [callsSlice],
  events: callEvents,
  regions: { incomingCall: IncomingCallModal, addParticipantsDialog: AddParticipantsDialog },
  entries: {
    calls: {
      hasPendingEnds,
      flushPendingEnds,
      reconcileActiveCall,
      hangUp,
      startDirectCall,
      dismissIncomingCall,
      openAddParticipants: () => patchSlice('calls', { addDialogOpen: true }),
      toggleMicrophone: () => void handleMicToggle(),
      toggleDeafen: handleDeafenToggle,
    },
  },
  signOut: hangUp,
} satisfies Partial<Subsystem>;

// The call lifecycle's part of the calls subsystem: its slice, frames, dialogs and entries. Its
// code (`code`) loads with the first call: an offer, a call placed or one the record reports.
import './callDialogs.css';
import { partComponent, type LazyPart } from '../../core/lazyPart';
import type { Subsystem } from '../../core/registry';
import { appStore, patchSlice } from '../../core/store';
import { AndroidMicDialog } from './AndroidMicDialog';
import { callFrames } from './callFrames';
import { callsSlice } from './callSlice';
import { handleDeafenToggle, handleMicToggle } from './microphone';
import { flushPendingEnds, hasPendingEnds } from './pendingEnds';
import { callCodeRunner, type CallCode } from './withCallCode';

export function callLifecycle(code: LazyPart<{ call: CallCode }>) {
  const withCode = callCodeRunner(code);
  const currentCall = () => appStore.getState().voice.currentCall;
  // Without a current call there is nothing to hang up.
  const hangUp = async () => { if (currentCall()) await withCode((call) => call.hangUp()); };
  return {
    slices: [callsSlice],
    frames: callFrames(withCode, () => void code.load().catch(() => undefined)),
    events: {
      // "Do not disturb": the waiting offer closes and its ring stops; nothing goes to the caller.
      'presence.changed': ({ presence }) => {
        if (presence === 'dnd') patchSlice('calls', { incomingCall: null });
      },
      // The page that took the session over holds the call now (it adopts an active one, and the
      // server rings it again or ends a ringing one): this page lets both go and tells nobody.
      // No room switch is asked for any more either.
      replaced: () => {
        patchSlice('calls', { incomingCall: null });
        patchSlice('voice', { switchTarget: null });
        if (currentCall()) void withCode((call) => call.endCallLocally());
      },
    },
    regions: {
      incomingCall: {
        layer: 50,
        component: partComponent(code, (module) => module.call.IncomingCallModal,
          (state) => state.calls.incomingCall !== null || state.voice.currentCall !== null),
      },
      androidMicDialog: { layer: 60, component: AndroidMicDialog },
      addParticipantsDialog: {
        layer: 90,
        component: partComponent(code, (module) => module.call.AddParticipantsDialog, (state) => state.calls.addDialogOpen),
      },
    },
    entries: {
      calls: {
        hasPendingEnds,
        flushPendingEnds,
        // A record without an active call and no current call: nothing to adopt or end.
        reconcileActiveCall: async (record, session, expectedSessionId) => {
          if ((record.activeCall ?? null) === null && currentCall() === null) return;
          await withCode((call) => call.reconcileActiveCall(record, session, expectedSessionId));
        },
        hangUp,
        startDirectCall: (user) => withCode((call) => call.startDirectCall(user)),
        openAddParticipants: () => patchSlice('calls', { addDialogOpen: true }),
        toggleMicrophone: () => void handleMicToggle(),
        toggleDeafen: handleDeafenToggle,
      },
    },
    signOut: hangUp,
  } satisfies Partial<Subsystem>;
}

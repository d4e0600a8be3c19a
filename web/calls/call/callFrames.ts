// The server's frames of the call lifecycle. An offer starts loading the lifecycle's code at
// once; a call of this page's own means the code is in already. "call.connection" is not
// handled: who is in the call's room comes with the room's own frames.
import { addActivity, newActivityEntry } from '../../core/activity';
import type { FrameHandlers } from '../../core/registry';
import { appStore, patchSlice } from '../../core/store';
import { refreshWorkspace } from '../../core/workspace';
import type { CallCodeRunner } from './withCallCode';

const state = () => appStore.getState();

export function callFrames(withCode: CallCodeRunner, prepare: () => void): FrameHandlers {
  return {
    'call.ringing'({ callId, sessionId, from }) {
      addActivity(newActivityEntry(`Вызов от ${from.username}`, from));
      if (state().account.presence === 'dnd') return;
      prepare();
      patchSlice('calls', { incomingCall: { callId, sessionId, from } });
      void refreshWorkspace();
    },
    'call.moved'(frame) {
      // Matched on the call alone: the move brings a new session id.
      if (state().voice.currentCall?.callId === frame.previousCallId) void withCode((call) => call.callMovedHandler(frame));
    },
    'call.state'({ callId, sessionId, state: callState }) {
      const offer = state().calls.incomingCall;
      if (offer?.callId === callId && offer.sessionId === sessionId) patchSlice('calls', { incomingCall: null });
      const current = state().voice.currentCall;
      if (current?.callId !== callId || current.sessionId !== sessionId) return;
      if (callState === 'active') void withCode((call) => call.callStateHandlers.active());
      else void withCode((call) => call.callStateHandlers.ended(callState));
    },
  };
}

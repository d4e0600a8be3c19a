// The session events of the call lifecycle. An offer starts loading the lifecycle's code at
// once; a call of this page's own means the code is in already.
import { addActivity, newActivityEntry } from '../../core/activity';
import type { SessionEventHandlers } from '../../core/registry';
import { appStore, patchSlice } from '../../core/store';
import { refreshWorkspace } from '../../core/workspace';
import type { CallCodeRunner } from './withCallCode';

const state = () => appStore.getState();

export function callEvents(withCode: CallCodeRunner, prepare: () => void): SessionEventHandlers {
  return {
    'incoming.call'({ callId, sessionId, from }) {
      addActivity(newActivityEntry(`Вызов от ${from.username}`, from));
      if (state().account.presence === 'dnd') return;
      prepare();
      patchSlice('calls', { incomingCall: { callId, sessionId, from } });
      void refreshWorkspace();
    },
    // Who is in the call's room already comes with the room's own events.
    'call.connection': () => undefined,
    'call.moved'(event) {
      // Matched on the call alone: the move brings a new session id.
      if (state().voice.currentCall?.callId === event.previousCallId) void withCode((call) => call.callMovedHandler(event));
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

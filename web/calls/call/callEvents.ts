// The session events of the call lifecycle.
import { addActivity, newActivityEntry } from '../../core/activity';
import type { SessionEventHandlers } from '../../core/registry';
import { appStore, patchSlice } from '../../core/store';
import { refreshWorkspace } from '../../core/workspace';
import { callMovedHandler, callStateHandlers } from './lifecycle';

const state = () => appStore.getState();

export const callEvents: SessionEventHandlers = {
  'incoming.call'({ callId, sessionId, from }) {
    addActivity(newActivityEntry(`Вызов от ${from.username}`, from));
    if (state().account.presence === 'dnd') return;
    patchSlice('calls', { incomingCall: { callId, sessionId, from } });
    void refreshWorkspace();
  },
  // Who is in the call's room already comes with the room's own events.
  'call.connection': () => undefined,
  'call.moved'(event) {
    // Matched on the call alone: the move brings a new session id.
    if (state().voice.currentCall?.callId === event.previousCallId) void callMovedHandler(event);
  },
  'call.state'({ callId, sessionId, state: callState }) {
    const offer = state().calls.incomingCall;
    if (offer?.callId === callId && offer.sessionId === sessionId) patchSlice('calls', { incomingCall: null });
    const call = state().voice.currentCall;
    if (call?.callId !== callId || call.sessionId !== sessionId) return;
    if (callState === 'active') void callStateHandlers.active();
    else callStateHandlers.ended(callState);
  },
};

// The call lifecycle's code that loads with the first call: placing, answering, following and
// ending calls, and the offer and add-participants dialogs.
export { callMovedHandler, callStateHandlers, endCallLocally, hangUp, reconcileActiveCall, startDirectCall } from './lifecycle';
export { AddParticipantsDialog } from './AddParticipantsDialog';
export { IncomingCallModal } from './IncomingCallModal';

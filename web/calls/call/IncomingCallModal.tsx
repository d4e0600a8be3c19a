// The offer of an incoming call and its ring.
import { useEffect } from 'react';
import { initialOf } from '../../communities/people';
import { DialogFrame, DialogTitle } from '../../core/dialog/DialogFrame';
import { useAppState } from '../../core/store';
import { acceptIncomingCall, declineIncomingCall } from './lifecycle';
import { ringEffect } from './ringEffect';

/** Plays the ring or the ringback for the current offer and call. */
function CallSounds() {
  const offer = useAppState((state) => state.calls.incomingCall);
  const callState = useAppState((state) => state.voice.currentCall?.state);
  const shell = useAppState((state) => state.host.shell);
  // A new offer object (a second call) restarts the ring.
  useEffect(() => ringEffect(offer !== null, callState, shell), [offer, callState, shell]);
  return null;
}

export function IncomingCallModal() {
  const offer = useAppState((state) => state.calls.incomingCall);
  const busy = useAppState((state) => state.signIn.operationBusy);
  return (
    <>
      <CallSounds />
      {/* Answered with one Enter; declining answers the caller too, so Escape does nothing. */}
      {offer && (
        <DialogFrame className="modal incoming-call">
          <div className="incoming-avatar">{initialOf(offer.from.username)}</div>
          <DialogTitle>{`${offer.from.username} звонит вам`}</DialogTitle>
          <p>Входящий голосовой вызов</p>
          <div className="modal-actions">
            <button type="button" className="danger" onClick={() => void declineIncomingCall()}>Отклонить</button>
            <button type="button" className="primary" autoFocus disabled={busy} onClick={() => void acceptIncomingCall()}>Ответить</button>
          </div>
        </DialogFrame>
      )}
    </>
  );
}

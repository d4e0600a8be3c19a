// The offer of an incoming call and its ring.
import { useEffect } from 'react';
import { initialOf } from '../../communities/people';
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
      {offer && (
        <div className="modal-mask">
          <div className="modal incoming-call">
            <div className="incoming-avatar">{initialOf(offer.from.username)}</div>
            <h3>{`${offer.from.username} звонит вам`}</h3>
            <p>Входящий голосовой вызов</p>
            <div className="modal-actions">
              <button type="button" className="danger" onClick={() => void declineIncomingCall()}>Отклонить</button>
              <button type="button" className="primary" disabled={busy} onClick={() => void acceptIncomingCall()}>Ответить</button>
            </div>
          </div>
        </div>
      )}
    </>
  );
}

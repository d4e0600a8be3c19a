// Shown in every view while a peer controls this computer; "СТОП" ends it at once, also while
// a dialog is open.
import { Shield } from 'lucide-react';
import { overDialogs } from '../../core/dialog/pageInert';
import { useAppState } from '../../core/store';
import { revokeControl } from './granting';

export function ControlBanner() {
  const granted = useAppState((state) => state.control.grantedControl);
  const peers = useAppState((state) => state.room.roomPeers);
  if (!granted) return null;
  const name = peers.find((peer) => peer.id === granted.peer)?.username ?? 'друг';
  return (
    <div className="control-banner" {...overDialogs}>
      <Shield size={19} />
      <b>{`Вашим компьютером управляет ${name}`}</b>
      <span>Нажмите СТОП для немедленного отключения</span>
      <button type="button" className="stop" onClick={() => void revokeControl(true)}>СТОП</button>
    </div>
  );
}

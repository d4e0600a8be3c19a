// A peer asks for this computer's mouse and keyboard; no time-out, only the buttons answer
// (Escape does nothing: declining answers the peer).
import { Shield } from 'lucide-react';
import { DialogFrame, DialogTitle } from '../../core/dialog/DialogFrame';
import { useAppState } from '../../core/store';
import { declineControlRequest, grantControl } from './granting';

export function ControlRequestDialog() {
  const requester = useAppState((state) => state.control.controlRequest);
  const peers = useAppState((state) => state.room.roomPeers);
  if (requester === null) return null;
  const name = peers.find((peer) => peer.id === requester)?.username ?? 'Неизвестный';
  return (
    <DialogFrame className="modal">
      <Shield size={31} color="#ffbb5f" />
      <DialogTitle>Запрос удалённого управления</DialogTitle>
      <p>Участник <b>{name}</b> просит доступ к вашей мыши и клавиатуре на срок до 5 минут.</p>
      <p className="warning">
        Разрешайте только человеку, которому доверяете. Вы можете отключить управление в любой момент. Для точной работы требуется показ всего основного монитора.
      </p>
      <div className="modal-actions">
        <button type="button" className="outline" onClick={declineControlRequest}>Отклонить</button>
        <button type="button" className="danger" onClick={() => void grantControl()}>Разрешить управление</button>
      </div>
    </DialogFrame>
  );
}

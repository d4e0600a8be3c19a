// The offer waiting for the user's answer; only its buttons close it (declining answers the
// sender). Once «Принять» is pressed the offer is answered to the end: the buttons take no other answer.
import { FileUp } from 'lucide-react';
import { DialogFrame, DialogTitle } from '../../core/dialog/DialogFrame';
import { useAppState } from '../../core/store';
import { answerIncomingFile } from './fileActions';
import { mib } from './mib';

export function IncomingFileDialog() {
  const offer = useAppState((state) => state.files.incomingFile);
  const answering = useAppState((state) => state.files.answering);
  const peers = useAppState((state) => state.room.roomPeers);
  if (!offer) return null;
  const sender = peers.find((peer) => peer.id === offer.from)?.username ?? 'Пользователь';
  return (
    <DialogFrame className="modal">
      <FileUp size={29} color="#8791ff" />
      <DialogTitle>Входящий файл</DialogTitle>
      <p><b>{sender}</b> хочет отправить файл</p>
      <div className="file-info">
        {offer.name}
        <small>{mib(offer.size)}</small>
      </div>
      <div className="modal-actions">
        <button type="button" className="outline" disabled={answering} onClick={() => void answerIncomingFile(false)}>Отклонить</button>
        <button type="button" className="primary" disabled={answering} onClick={() => void answerIncomingFile(true)}>Принять</button>
      </div>
    </DialogFrame>
  );
}

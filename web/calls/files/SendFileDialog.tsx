// Picks the recipient of one file; sending needs a joined voice room and a chosen peer.
import { DialogFrame, DialogTitle } from '../../core/dialog/DialogFrame';
import { patchSlice, useAppState } from '../../core/store';
import { sendChosenFile } from './fileActions';
import { mib } from './mib';

export function SendFileDialog() {
  const file = useAppState((state) => state.files.fileToSend);
  const recipient = useAppState((state) => state.files.fileRecipient);
  const peers = useAppState((state) => state.room.roomPeers);
  const voiceRoomId = useAppState((state) => state.room.voiceRoomId);
  if (!file) return null;
  const cancel = () => patchSlice('files', { fileToSend: null });
  return (
    <DialogFrame className="modal send-file-dialog" onCancel={cancel}>
      <DialogTitle>Отправить файл</DialogTitle>
      <p>{`${file.name} · ${mib(file.size)}`}</p>
      <label>
        Получатель
        <select
          aria-label="Получатель файла" value={recipient}
          onChange={(event) => patchSlice('files', { fileRecipient: event.target.value })}
        >
          <option value="">Выберите участника звонка</option>
          {peers.map((peer) => <option key={peer.id} value={peer.id}>{peer.username}</option>)}
        </select>
      </label>
      <p className="setting-note">Файл отправляется напрямую после подтверждения получателя. Нужен активный звонок.</p>
      <div className="modal-actions">
        <button type="button" onClick={cancel}>Отмена</button>
        <button
          type="button" className="primary" disabled={recipient === '' || voiceRoomId === ''}
          onClick={() => void sendChosenFile()}
        >Отправить</button>
      </div>
    </DialogFrame>
  );
}

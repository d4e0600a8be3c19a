// The bar's recipient list and file button: the picked file is offered to the chosen peer.
import { FileUp } from 'lucide-react';
import { openFilePicker } from '../../core/frame/fileInput';
import { roomPeerName } from '../../core/roomPeers';
import { useAppState } from '../../core/store';
import { selectPeer } from './filesSlice';

export function FileRecipient() {
  const rooms = useAppState((state) => state.account.bootstrap?.rooms);
  const shownTextRoomId = useAppState((state) => state.chat.shownTextRoomId);
  const roomPeers = useAppState((state) => state.room.roomPeers);
  const selectedPeer = useAppState((state) => state.files.selectedPeer);

  const textRoom = rooms?.find((room) => room.id === shownTextRoomId) ?? null;
  const textRoomShown = textRoom?.kind === 'text';

  return (
    <>
      <select title="Выберите получателя" value={selectedPeer} onChange={(event) => selectPeer(event.target.value)}>
        <option value="">Выбрать друга</option>
        {roomPeers.map((peer) => <option key={peer.id} value={peer.id}>{peer.username}</option>)}
      </select>
      <button
        type="button"
        className="file-button"
        disabled={selectedPeer === '' || textRoomShown}
        title={selectedPeer !== '' ? `Отправить файл: ${roomPeerName(roomPeers, selectedPeer)}` : 'Выберите участника'}
        onClick={openFilePicker}
      >
        <FileUp size={19} />
        <span>Передать файл</span>
      </button>
    </>
  );
}

import { FileUp } from 'lucide-react';
import { openFilePicker } from '../frame/fileInput';
import { Region } from '../frame/Region';
import { useAppState } from '../store';
import { selectPeer, selectedPeerName } from './bottomBarActions';

/**
 * The channel view's control bar: the places of the microphone, sound, screen and push-to-talk
 * buttons, then the recipient, the file button and remote control's button.
 */
export function BottomControls() {
  const rooms = useAppState((state) => state.account.bootstrap?.rooms);
  const shownTextRoomId = useAppState((state) => state.chat.shownTextRoomId);
  const roomPeers = useAppState((state) => state.room.roomPeers);
  const selectedPeer = useAppState((state) => state.controls.selectedPeer);

  const textRoom = rooms?.find((room) => room.id === shownTextRoomId) ?? null;
  const textRoomShown = textRoom?.kind === 'text';

  return (
    <div className="bottom-controls">
      <div className="left-controls">
        <Region name="barLeft" />
        <Region name="barLeftEnd" />
      </div>
      <div className="right-controls">
        <select title="Выберите получателя" value={selectedPeer} onChange={(event) => selectPeer(event.target.value)}>
          <option value="">Выбрать друга</option>
          {roomPeers.map((peer) => <option key={peer.id} value={peer.id}>{peer.username}</option>)}
        </select>
        <button
          type="button"
          disabled={selectedPeer === '' || textRoomShown}
          title={selectedPeer !== '' ? `Отправить файл: ${selectedPeerName(roomPeers, selectedPeer)}` : 'Выберите участника'}
          onClick={openFilePicker}
        >
          <FileUp size={19} />
          Передать файл
        </button>
        <Region name="barRight" />
      </div>
    </div>
  );
}

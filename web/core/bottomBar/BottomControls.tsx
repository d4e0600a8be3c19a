import type { PointerEvent } from 'react';
import { FileUp, Mic, MicOff, Volume2, VolumeX } from 'lucide-react';
import { openFilePicker } from '../frame/fileInput';
import { Region } from '../frame/Region';
import { entries } from '../registry';
import { useAppState } from '../store';
import { selectPeer, selectedPeerName, setPushToTalk } from './bottomBarActions';
import { micControl, soundControl } from './bottomBarModel';

const press = (event: PointerEvent<HTMLButtonElement>) => {
  // Captured, the button keeps the pointer when it leaves, so only a release ends the press.
  event.currentTarget.setPointerCapture(event.pointerId);
  setPushToTalk(true);
};
const release = () => setPushToTalk(false);

/**
 * The channel view's control bar: microphone, sound, the screen's button, push-to-talk,
 * recipient, file, and remote control's button.
 */
export function BottomControls() {
  const rooms = useAppState((state) => state.account.bootstrap?.rooms);
  const voiceRoomId = useAppState((state) => state.voice.voiceRoomId);
  const shownTextRoomId = useAppState((state) => state.chat.shownTextRoomId);
  const micOn = useAppState((state) => state.voice.micOn);
  const micBusy = useAppState((state) => state.voice.micBusy);
  const deafened = useAppState((state) => state.voice.deafened);
  const roomPeers = useAppState((state) => state.voice.roomPeers);
  const mode = useAppState((state) => state.settings.audio.mode);
  const { pttPressed, selectedPeer } = useAppState((state) => state.controls);

  const voiceRoom = rooms?.find((room) => room.id === voiceRoomId) ?? null;
  const textRoom = rooms?.find((room) => room.id === shownTextRoomId) ?? null;
  const mic = micControl({ micOn, micBusy, deafened, voiceRoomId, voiceRoom });
  const sound = soundControl(deafened);
  const textRoomShown = textRoom?.kind === 'text';

  return (
    <div className="bottom-controls">
      <div className="left-controls">
        <button
          type="button"
          className={micOn ? 'control-button active' : 'control-button'}
          disabled={!mic.enabled}
          title={mic.title}
          onClick={() => entries().calls?.toggleMicrophone?.()}
        >
          {micOn ? <Mic size={18} /> : <MicOff size={18} />}
          <span>{mic.label}</span>
        </button>
        <button
          type="button"
          className={deafened ? 'control-button muted-control' : 'control-button'}
          title={sound.title}
          onClick={() => entries().calls?.toggleDeafen?.()}
        >
          {deafened ? <VolumeX size={18} /> : <Volume2 size={18} />}
          <span>{sound.label}</span>
        </button>
        <Region name="shareButton" />
        {mode === 'ptt' && (
          <button
            type="button"
            className={pttPressed ? 'control-button ptt-button active' : 'control-button ptt-button'}
            disabled={!micOn}
            onPointerDown={press}
            onPointerUp={release}
            onPointerCancel={release}
            onLostPointerCapture={release}
          >
            {pttPressed ? 'Говорите…' : 'Удерживать для разговора'}
          </button>
        )}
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
        <Region name="giveUpButton" />
      </div>
    </div>
  );
}

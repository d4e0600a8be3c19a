// The bar shown while a voice room is joined: status, round-trip times, back and disconnect.
import { Phone, PhoneOff, Wifi } from 'lucide-react';
import { Name } from '../core/Name';
import { useAppState } from '../core/store';
import { callTitle, disconnect, pingLine, returnToConnection, statusLine } from './connectionBarActions';

export function ActiveConnection() {
  const voiceRoomId = useAppState((state) => state.room.voiceRoomId);
  const status = useAppState((state) => state.link.status);
  const latency = useAppState((state) => state.link.latency);
  const bootstrap = useAppState((state) => state.account.bootstrap);
  const peer = useAppState((state) => state.voice.currentCall?.peer);
  if (voiceRoomId === '') return null;
  const room = bootstrap?.rooms.find((known) => known.id === voiceRoomId);
  return (
    <div className="active-connection">
      <div>
        <b><Wifi size={14} /> {statusLine(status)}</b>
        <small><Name text={callTitle(peer, room)} /></small>
        <small className="connection-ping" title="RTT: сервер — WebSocket; собеседник — выбранная ICE-пара WebRTC">
          {pingLine(status, latency)}
        </small>
      </div>
      <button type="button" title="Вернуться к активному подключению" onClick={returnToConnection}>
        <Phone size={17} />
      </button>
      <button type="button" title="Отключиться от канала" onClick={() => void disconnect()}>
        <PhoneOff size={18} />
      </button>
    </div>
  );
}

import type { MouseEvent, VideoHTMLAttributes } from 'react';
import { Monitor } from 'lucide-react';
import { roomPeerName } from '../core/roomPeers';
import { shownScreenPeer } from './shownScreen';
import { useAppState } from '../core/store';
import {
  handleRemoteClick, handleRemoteKey, handleRemotePointerMove, handleRemoteWheel, remoteVideoRef,
} from './control/remoteInput';
import { handleShareToggle, hideScreen, watchScreen } from './shareActions';
import { ScreenViewer } from './ScreenViewer';

const suppressMenu = (event: MouseEvent) => event.preventDefault();

/** The panel video's attributes with the remote-input handlers. */
function remoteVideoProps(controlling: boolean): VideoHTMLAttributes<HTMLVideoElement> {
  return {
    tabIndex: 0, className: controlling ? 'remote-video controlling' : 'remote-video', onContextMenu: suppressMenu,
    onMouseMove: handleRemotePointerMove, onClick: handleRemoteClick, onAuxClick: handleRemoteClick,
    onWheel: handleRemoteWheel, onKeyDown: handleRemoteKey,
  };
}

function ShareBanner() {
  const shareStarting = useAppState((state) => state.screen.shareStarting);
  const previewHidden = useAppState((state) => state.screen.previewHidden);
  const voiceRoomId = useAppState((state) => state.room.voiceRoomId);
  const rooms = useAppState((state) => state.account.bootstrap?.rooms);
  const voiceRoom = rooms?.find((room) => room.id === voiceRoomId);
  return (
    <div className={previewHidden ? 'share-banner' : 'share-banner with-preview'}>
      <span><Monitor size={16} />Вы показываете экран участникам канала.</span>
      <button
        type="button"
        title="Остановить показ"
        disabled={shareStarting || voiceRoomId === '' || voiceRoom?.kind !== 'voice'}
        onClick={() => void handleShareToggle()}
      >
        Остановить
      </button>
    </div>
  );
}

function Invitations() {
  const available = useAppState((state) => state.screen.screenAvailable);
  const streams = useAppState((state) => state.screen.screenStreams);
  const hidden = useAppState((state) => state.screen.hiddenScreens);
  const peers = useAppState((state) => state.room.roomPeers);
  const invited = Array.from(available.keys()).filter((peer) => hidden.get(peer) === true || !streams.has(peer));
  return (
    <>
      {invited.map((peer) => (
        <div key={peer} className="stream-invite">
          <Monitor size={18} />
          <span>{`${roomPeerName(peers, peer)} показывает экран`}</span>
          <button type="button" className="primary" onClick={() => watchScreen(peer)}>Смотреть трансляцию</button>
        </div>
      ))}
    </>
  );
}

function ScreenPanel() {
  const streams = useAppState((state) => state.screen.screenStreams);
  const hidden = useAppState((state) => state.screen.hiddenScreens);
  const selectedPeer = useAppState((state) => state.files.selectedPeer);
  const controlled = useAppState((state) => state.control.controllingLink?.peer);
  const peers = useAppState((state) => state.room.roomPeers);
  const mobile = useAppState((state) => state.host.platform === 'android');
  const shown = shownScreenPeer(streams, hidden, selectedPeer);
  if (shown === '') return null;
  return (
    <div className="screen-panel">
      <ScreenViewer
        stream={streams.get(shown) ?? null}
        label={`Экран: ${roomPeerName(peers, shown)}`}
        mobile={mobile}
        onStop={() => hideScreen(shown)}
        videoRef={mobile ? undefined : remoteVideoRef}
        videoProps={mobile ? undefined : remoteVideoProps(controlled === shown)}
      />
    </div>
  );
}

/** Below the top bar: the share banner, one invitation per announced screen not shown, the panel. */
export function ScreenRegions() {
  const sharing = useAppState((state) => state.screen.sharing);
  return (
    <>
      {sharing && <ShareBanner />}
      <Invitations />
      <ScreenPanel />
    </>
  );
}

// The bottom bar's screen button: starts the share dialog or stops the own share.
import { Monitor, MonitorOff } from 'lucide-react';
import type { ControlLook } from '../core/bottomBar/bottomBarModel';
import type { Room } from '../core/protocol';
import { useAppState } from '../core/store';
import { handleShareToggle } from './shareActions';

export interface ShareButtonInputs {
  isAndroid: boolean;
  sharing: boolean;
  voiceRoomId: string;
  /** The shown room: a text room here disables sharing. */
  textRoom: Pick<Room, 'kind'> | null;
}

export const ANDROID_SCREEN_TITLE = 'Показ экрана Android пока не поддерживается';

export function shareButtonLook({ isAndroid, sharing, voiceRoomId, textRoom }: ShareButtonInputs): ControlLook {
  const label = sharing ? 'Остановить показ' : 'Показать экран';
  return {
    enabled: !isAndroid && voiceRoomId !== '' && textRoom?.kind !== 'text',
    title: isAndroid ? ANDROID_SCREEN_TITLE : label,
    label,
  };
}

export function ShareButton() {
  const rooms = useAppState((state) => state.account.bootstrap?.rooms);
  const voiceRoomId = useAppState((state) => state.room.voiceRoomId);
  const shownTextRoomId = useAppState((state) => state.chat.shownTextRoomId);
  const isAndroid = useAppState((state) => state.host.platform === 'android');
  const sharing = useAppState((state) => state.screen.sharing);

  const textRoom = rooms?.find((room) => room.id === shownTextRoomId) ?? null;
  const look = shareButtonLook({ isAndroid, sharing, voiceRoomId, textRoom });
  return (
    <button
      type="button"
      className={sharing ? 'control-button active' : 'control-button'}
      disabled={!look.enabled}
      title={look.title}
      onClick={() => void handleShareToggle()}
    >
      {sharing ? <MonitorOff size={18} /> : <Monitor size={18} />}
      <span>{look.label}</span>
    </button>
  );
}

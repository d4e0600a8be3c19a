import { SHARE_FPS, SHARE_HEIGHTS, type ShareFps, type ShareHeight } from './shareSettings';
import { DialogFrame, DialogTitle } from '../core/dialog/DialogFrame';
import { patchSlice, useAppState } from '../core/store';
import { setShareChoice, startScreenShare } from './shareActions';
import { shareNote } from './shareNote';

const HEIGHT_TEXTS: Record<string, string> = {
  480: '480p · экономия трафика',
  720: '720p · сбалансированное',
  1080: '1080p · высокая детализация',
  source: 'Исходное разрешение · без уменьшения',
};

/** Closes only by "Отмена" (Escape too, while it is enabled) or a successful start; the mask does nothing. */
export function ShareDialog() {
  const open = useAppState((state) => state.screen.shareDialogOpen);
  const choice = useAppState((state) => state.screen.shareChoice);
  const starting = useAppState((state) => state.screen.shareStarting);
  const noRoom = useAppState((state) => state.room.voiceRoomId === '');
  const note = useAppState(shareNote);
  if (!open) return null;
  const cancel = () => patchSlice('screen', { shareDialogOpen: false });
  return (
    <DialogFrame className="modal share-dialog" onCancel={starting ? undefined : cancel}>
      <DialogTitle>Демонстрация экрана</DialogTitle>
      <p>{note}</p>
      <label>
        Качество
        <select
          aria-label="Качество трансляции"
          disabled={starting}
          value={String(choice.height)}
          onChange={(event) => setShareChoice({ height: SHARE_HEIGHTS.find((height) => String(height) === event.target.value) as ShareHeight })}
        >
          {SHARE_HEIGHTS.map((height) => <option key={height} value={String(height)}>{HEIGHT_TEXTS[height]}</option>)}
        </select>
      </label>
      <label>
        Частота кадров
        <select
          aria-label="FPS трансляции"
          disabled={starting}
          value={String(choice.fps)}
          onChange={(event) => setShareChoice({ fps: Number(event.target.value) as ShareFps })}
        >
          {SHARE_FPS.map((fps) => <option key={fps} value={String(fps)}>{`${fps} FPS`}</option>)}
        </select>
      </label>
      <p className="setting-note">
        Исходное разрешение и 60 FPS требуют больше ресурсов и трафика. FPS — целевой максимум. Скорость зависит от устройства, сети и числа участников. Передаётся изображение, без системного звука.
      </p>
      <div className="modal-actions">
        <button type="button" disabled={starting} onClick={cancel}>Отмена</button>
        <button type="button" className="primary" disabled={starting || noRoom} onClick={() => void startScreenShare()}>
          {starting ? 'Запускаем…' : 'Начать трансляцию'}
        </button>
      </div>
    </DialogFrame>
  );
}

// Asks before the current voice connection is replaced by another room.
import { DialogFrame, DialogTitle } from '../core/dialog/DialogFrame';
import { patchSlice, useAppState } from '../core/store';
import { confirmSwitch } from './connectionBarActions';

export function VoiceSwitchDialog() {
  const target = useAppState((state) => state.voice.switchTarget);
  if (!target) return null;
  const cancel = () => patchSlice('voice', { switchTarget: null });
  return (
    <DialogFrame className="modal voice-switch" onCancel={cancel}>
      <DialogTitle>Сменить голосовое подключение?</DialogTitle>
      <p>{`Текущий звонок завершится. Подключиться к «${target.name}»?`}</p>
      <button type="button" className="outline" onClick={cancel}>Отмена</button>
      <button type="button" className="primary" onClick={() => void confirmSwitch()}>Перейти в канал</button>
    </DialogFrame>
  );
}

// Asks before the current voice connection is replaced by another room.
import { patchSlice, useAppState } from '../core/store';
import { confirmSwitch } from './connectionBarActions';

export function VoiceSwitchDialog() {
  const target = useAppState((state) => state.voice.switchTarget);
  if (!target) return null;
  return (
    <div className="modal-mask">
      <div className="modal">
        <h3>Сменить голосовое подключение?</h3>
        <p>{`Текущий звонок завершится. Подключиться к «${target.name}»?`}</p>
        <button type="button" onClick={() => patchSlice('voice', { switchTarget: null })}>Отмена</button>
        <button type="button" className="primary" onClick={() => void confirmSwitch()}>Перейти в канал</button>
      </div>
    </div>
  );
}

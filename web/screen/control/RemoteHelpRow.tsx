// The settings page's row on remote help: who may take control of this computer, and how long.
import { Shield } from 'lucide-react';
import { isWindowsAgent } from '../../core/platform';

export const REMOTE_HELP_WINDOWS = 'Принимать управление своим ПК может Windows-клиент. Сеанс — по подтверждению до 5 минут; основной монитор, без окон UAC.';
export const REMOTE_HELP = 'Принимать управление своим ПК может настольный клиент для Windows или Linux. Сеанс — по подтверждению до 5 минут; основной монитор.';

export function RemoteHelpRow() {
  return (
    <div className="setting-row">
      <div>
        <b>Удалённая помощь</b>
        <p>{isWindowsAgent() ? REMOTE_HELP_WINDOWS : REMOTE_HELP}</p>
      </div>
      <Shield size={20} />
    </div>
  );
}

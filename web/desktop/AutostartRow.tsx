// The settings page's start-at-login row, shown in the desktop host only.
import { isWindowsAgent } from '../core/platform';
import { useAppState } from '../core/store';
import { toggleAutostart } from './autostart';

// Windows is named only where the page runs on it.
export const AUTOSTART_TITLE_WINDOWS = 'Запускать вместе с Windows';
export const AUTOSTART_TITLE = 'Запускать при входе в систему';

export function AutostartRow() {
  const enabled = useAppState((state) => state.desktop.autostartEnabled);
  const desktopShell = useAppState((state) => state.host.shell && state.host.platform !== 'android');
  if (!desktopShell) return null;
  return (
    <div className="setting-row">
      <div>
        <b>{isWindowsAgent() ? AUTOSTART_TITLE_WINDOWS : AUTOSTART_TITLE}</b>
        <p>После запуска программа самостоятельно подключается к серверу. Микрофон остаётся выключен.</p>
      </div>
      <button type="button" className={enabled ? 'primary' : 'outline'} onClick={() => void toggleAutostart()}>
        {enabled ? 'Включено' : 'Выключено'}
      </button>
    </div>
  );
}

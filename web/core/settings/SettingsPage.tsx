import { Lock, Shield } from 'lucide-react';
import type { AudioSettings } from '../audioSettings';
import { Mount } from '../frame/Mount';
import { isWindowsAgent } from '../platform';
import { entries } from '../registry';
import { appStore, patchSlice, useAppState } from '../store';
import { reloadWorkspace } from '../workspace';

const liveLevel = (): number | null => entries().media?.mediaOf?.(appStore.getState().link.session)?.microphoneLevel() ?? null;
const applyAudioSettings = async (settings: AudioSettings) => { await entries().audio?.applyAudioSettings?.(settings); };
const raiseHotkeyGeneration = () => patchSlice('settings', (slice) => ({ hotkeyGeneration: slice.hotkeyGeneration + 1 }));
// Windows is named only where the page runs on it.
export const AUTOSTART_TITLE_WINDOWS = 'Запускать вместе с Windows';
export const AUTOSTART_TITLE = 'Запускать при входе в систему';
export const REMOTE_HELP_WINDOWS = 'Принимать управление своим ПК может Windows-клиент. Сеанс — по подтверждению до 5 минут; основной монитор, без окон UAC.';
export const REMOTE_HELP = 'Принимать управление своим ПК может настольный клиент для Windows или Linux. Сеанс — по подтверждению до 5 минут; основной монитор.';

const closeSettings = () => patchSlice('ui', { settingsOpen: false });

/** The settings page: the sections of other subsystems, then the rows of its own. */
export function SettingsPage() {
  const user = useAppState((state) => state.account.bootstrap?.user);
  const token = useAppState((state) => state.account.sessionToken);
  const audio = useAppState((state) => state.settings.audio);
  const autostartEnabled = useAppState((state) => state.settings.autostartEnabled);
  const platform = useAppState((state) => state.host.platform);
  const shell = useAppState((state) => state.host.shell);
  const inCall = useAppState((state) => state.room.voiceRoomId !== '' || (entries().calls?.hasCurrentCall?.(state) ?? false));
  const isAndroid = platform === 'android';
  const desktopShell = shell && !isAndroid;
  const onWindows = isWindowsAgent();

  return (
    <div className="settings-page">
      <h2>Настройки Quorvane</h2>
      {user !== undefined && <Mount name="avatarSettings" props={{ user, token, refresh: reloadWorkspace }} />}
      <Mount name="audioSettings" props={{ settings: audio, apply: applyAudioSettings, mobile: isAndroid, liveLevel }} />
      <Mount name="updateSettings" props={{ platform, inCall }} />
      <Mount name="hotkeySettings" props={{ mobile: isAndroid, pttKey: audio.pttKey, onSaved: raiseHotkeyGeneration }} />
      {desktopShell && (
        <div className="setting-row">
          <div>
            <b>{onWindows ? AUTOSTART_TITLE_WINDOWS : AUTOSTART_TITLE}</b>
            <p>После запуска программа самостоятельно подключается к серверу. Микрофон остаётся выключен.</p>
          </div>
          <button
            type="button"
            className={autostartEnabled ? 'primary' : 'outline'}
            onClick={() => void entries().desktop?.toggleAutostart?.()}
          >
            {autostartEnabled ? 'Включено' : 'Выключено'}
          </button>
        </div>
      )}
      <div className="setting-row">
        <div>
          <b>Приватность</b>
          <p>При прямом соединении собеседник может увидеть ваш публичный IP. Для режима «только через TURN» нужна следующая версия.</p>
        </div>
        <Lock size={20} />
      </div>
      <div className="setting-row">
        <div>
          <b>Удалённая помощь</b>
          <p>{onWindows ? REMOTE_HELP_WINDOWS : REMOTE_HELP}</p>
        </div>
        <Shield size={20} />
      </div>
      <button type="button" className="outline" onClick={closeSettings}>Назад к чату</button>
    </div>
  );
}

import { Lock } from 'lucide-react';
import { Region } from '../frame/Region';
import { patchSlice } from '../store';

const closeSettings = () => patchSlice('ui', { settingsOpen: false });

/** The settings page: the owners' sections above its own row, their rows below it. */
export function SettingsPage() {
  return (
    <div className="settings-page">
      <h2>Настройки Quorvane</h2>
      <Region name="settingsTop" />
      <div className="setting-row">
        <div>
          <b>Приватность</b>
          <p>При прямом соединении собеседник может увидеть ваш публичный IP. Для режима «только через TURN» нужна следующая версия.</p>
        </div>
        <Lock size={20} />
      </div>
      <Region name="settingsBottom" />
      <button type="button" className="outline" onClick={closeSettings}>Назад к чату</button>
    </div>
  );
}

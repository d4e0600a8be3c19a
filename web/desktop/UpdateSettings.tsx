import { useState } from 'react';
import { refusalText } from '../core/api';
import { checkForUpdate, installUpdate } from './updateCheck';
import { appVersion, loadUpdateSchedule, storeUpdateSchedule, type Schedule } from './updateRules';
import { emitWindowEvent } from '../core/windowEvents';
import { UPDATE_SCHEDULE_EVENT } from './windowEvents';
import { useUpdateState } from './updateState';

const SCHEDULE_LABELS: readonly [Schedule, string][] = [
  ['hourly', 'Каждый час'],
  ['daily', 'Каждый день'],
  ['weekly', 'Каждую неделю'],
  ['startup', 'Только при запуске'],
];

export interface UpdateSettingsProps {
  platform: string;
  inCall: boolean;
}

export function installLabel(platform: string): string {
  if (platform === 'android') return 'Установить APK';
  if (platform === 'linux') return 'Установить обновление';
  return 'Установить и перезапустить';
}

/**
 * The install button's platform: a Linux host that installs updates itself restarts like the
 * Windows one, so it gets that label.
 */
export function installPlatform(platform: string, nativeUpdate: boolean): string {
  return platform === 'linux' && nativeUpdate ? 'windows' : platform;
}

function pickSchedule(schedule: Schedule): void {
  try {
    storeUpdateSchedule(schedule);
  } catch {
    // The choice then lasts until the section is shown again.
  }
  emitWindowEvent(UPDATE_SCHEDULE_EVENT, null);
}

/** The settings page's update section: version, schedule, check and install, status line. */
export function UpdateSettings({ platform, inCall = false }: UpdateSettingsProps) {
  const [schedule, setSchedule] = useState<Schedule>(loadUpdateSchedule);
  const [installFailure, setInstallFailure] = useState('');
  const state = useUpdateState();
  const busy = state.phase === 'checking' || state.phase === 'downloading';
  const ready = state.phase === 'ready';

  return (
    <section className="update-settings">
      <h3>Обновления</h3>
      <p>
        Версия {appVersion}. При каждом запуске выполняются проверка и автоматическая загрузка новой версии. Установка — по вашему нажатию.
      </p>
      <label>
        Дополнительная проверка во время работы
        <select
          aria-label="Период проверки обновлений"
          value={schedule}
          onChange={(event) => {
            const picked = event.target.value as Schedule;
            setSchedule(picked);
            pickSchedule(picked);
          }}
        >
          {SCHEDULE_LABELS.map(([value, label]) => <option key={value} value={value}>{label}</option>)}
        </select>
      </label>
      <div className="settings-buttons">
        <button
          type="button"
          disabled={busy || platform === 'web' || platform === 'unknown'}
          onClick={() => void checkForUpdate(platform)}
        >
          Проверить обновления
        </button>
        {ready && (
          <button
            type="button"
            className="primary"
            disabled={inCall}
            onClick={() => installUpdate(platform).catch((failure: unknown) => setInstallFailure(refusalText(failure)))}
          >
            {installLabel(installPlatform(platform, state.nativeUpdate !== undefined))}
          </button>
        )}
      </div>
      {inCall && ready && <p>Завершите звонок перед установкой.</p>}
      <p role="status">{installFailure !== '' ? installFailure : state.message}</p>
      {state.phase !== 'off' && (
        <p className="setting-note">
          Windows/AppImage проверяют подпись пакета; APK/.deb — SHA-256 из HTTPS-манифеста. Android дополнительно проверяет подпись при системной установке. Выгруженное приложение проверки не выполняет.
        </p>
      )}
    </section>
  );
}

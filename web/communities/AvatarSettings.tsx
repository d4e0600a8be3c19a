import { useState } from 'react';
import { apiRequest, defaultServerEndpoint, errorText } from '../core/api';
import type { User } from '../core/protocol';
import { Avatar } from './people/Avatar';
import { avatarPng } from './avatarImage';

export interface AvatarSettingsProps {
  user: User;
  token: string;
  /** Awaited after a successful change. */
  refresh: () => Promise<void>;
}

/** The settings page's avatar section: upload or remove the own picture. */
export function AvatarSettings({ user, token, refresh }: AvatarSettingsProps) {
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState('');

  const run = async (send: () => Promise<unknown>, done: string) => {
    setBusy(true);
    try {
      await send();
      await refresh();
      setStatus(done);
    } catch (failure) {
      setStatus(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const uploadAvatar = (file: File) => run(async () => {
    const png = await avatarPng(file);
    await apiRequest(defaultServerEndpoint, '/api/profile/avatar', token, { png });
  }, 'Аватар сохранён');

  const removeAvatar = () => run(
    () => apiRequest(defaultServerEndpoint, '/api/profile/avatar', token, { remove: true }),
    'Аватар удалён',
  );

  return (
    <section className="avatar-settings">
      <h3>Аватар профиля</h3>
      <Avatar user={user} className="avatar" />
      <label className="button">
        Выбрать изображение
        <input
          type="file"
          aria-label="Загрузить аватар"
          accept="image/png,image/jpeg,image/webp"
          disabled={busy}
          onChange={(event) => {
            const file = event.target.files?.[0];
            // Emptied at once, so the same file can be chosen again.
            event.target.value = '';
            if (file) void uploadAvatar(file);
          }}
        />
      </label>
      <button type="button" disabled={busy || !user.avatar_version} onClick={() => void removeAvatar()}>
        Удалить аватар
      </button>
      <p className="setting-note">
        Изображение обрезается по центру до квадрата 128×128 и сохраняется на сервере. Другие участники видят ваш аватар.
      </p>
      {status !== '' && <p role="status">{status}</p>}
    </section>
  );
}

// The overview (name, standing, invitations) and the own notification settings of a community.
import { Copy, Shield } from 'lucide-react';
import type { SettingsContext } from './ServerSettings';
import { communityRequest, ownStanding } from './settingsModel';

export function OverviewSection({ community, rights, busy, form, setForm, run, refresh }: SettingsContext) {
  const { nameInput, createdInvite } = form;
  const trimmed = nameInput.trim();
  return (
    <>
      <form onSubmit={(event) => {
        event.preventDefault();
        run(async () => { await communityRequest(community, 'rename', { name: trimmed }); await refresh(); });
      }}>
        <label>
          Название сервера
          <input
            required
            maxLength={60}
            value={nameInput}
            disabled={!rights.rename || busy}
            onChange={(event) => setForm({ nameInput: event.target.value })}
          />
        </label>
        <p className="setting-note">Название видно всем участникам.</p>
        <button type="submit" className="primary" disabled={!rights.rename || busy || trimmed === '' || trimmed === community.name}>
          Сохранить название
        </button>
        {!rights.rename && <p className="setting-note">Изменить название может владелец или участник с соответствующим правом.</p>}
      </form>
      <div className="settings-info">
        <Shield size={22} />
        <div>
          <b>{ownStanding(community)}</b>
          <p>Голос, экран и файлы передаются между участниками. История текста на сервере хранится 10 дней.</p>
        </div>
      </div>
      {rights.invite && (
        <div className="settings-section">
          <h3>Пригласить друзей</h3>
          <p>Приглашение действует 7 дней.</p>
          <button
            type="button"
            className="outline"
            disabled={busy}
            onClick={() => run(async () => {
              const answer = await communityRequest<{ code?: unknown }>(community, 'invite', {});
              setForm({ createdInvite: typeof answer.code === 'string' ? answer.code : '' });
            }, 'Приглашение создано')}
          >
            Создать приглашение
          </button>
          {createdInvite !== '' && (
            <label>
              Код приглашения
              <div className="settings-inline">
                <input readOnly value={createdInvite} onFocus={(event) => event.target.select()} />
                <button
                  type="button"
                  title="Копировать приглашение"
                  onClick={() => run(() => navigator.clipboard.writeText(createdInvite), 'Код скопирован')}
                >
                  <Copy size={18} />
                </button>
              </div>
            </label>
          )}
        </div>
      )}
    </>
  );
}

const MODES = [
  ['all', 'Все сообщения', 'Сообщения в каналах, которые сейчас не открыты.'],
  ['mentions', 'Только упоминания', 'Личные упоминания в формате @имя.'],
  ['none', 'Ничего', 'Читайте сообщения, когда откроете канал.'],
] as const;

export function NotificationsSection({ community, busy, form, setForm, run, refresh }: SettingsContext) {
  const { modeChoice, mutedChoice } = form;
  return (
    <form onSubmit={(event) => {
      event.preventDefault();
      run(async () => {
        await communityRequest(community, 'notifications', { mode: modeChoice, muted: mutedChoice });
        await refresh();
      });
    }}>
      <p className="setting-note">Ваши настройки этого сервера. Они сохраняются в учётной записи и не меняют настройки других участников.</p>
      <label className="check-setting">
        <input type="checkbox" checked={mutedChoice} disabled={busy} onChange={(event) => setForm({ mutedChoice: event.target.checked })} />
        Заглушить сервер
      </label>
      <p className="setting-note">Не показывать уведомления об этом сервере, включая упоминания. Сообщения остаются в каналах.</p>
      <fieldset className="notification-options" disabled={mutedChoice || busy}>
        <legend>Уведомлять о сообщениях</legend>
        {MODES.map(([mode, title, text]) => (
          <label key={mode} className={modeChoice === mode ? 'checked' : undefined}>
            <input type="radio" name="server-notifications" value={mode} checked={modeChoice === mode} onChange={() => setForm({ modeChoice: mode })} />
            <b>{title}</b>
            <small>{text}</small>
          </label>
        ))}
      </fieldset>
      <p className="setting-note">Режим «Не беспокоить» имеет приоритет над этими настройками. Настройки не отключают личные звонки и сообщения.</p>
      <button type="submit" className="primary" disabled={busy}>Сохранить уведомления</button>
    </form>
  );
}

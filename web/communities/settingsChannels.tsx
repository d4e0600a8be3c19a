// The channels of a community in its settings: add, rename (keeping the kind), delete, open.
import type { SettingsContext } from './ServerSettings';
import { channelRequest, communityRequest } from './settingsModel';

const NOT_EDITING = { editedChannel: null, channelNameInput: '' };

export function ChannelsSection(context: SettingsContext) {
  const { data, community, rights, busy, form, setForm, run, confirm, refresh, choose, close } = context;
  const { editedChannel, channelNameInput: nameInput, channelKindChoice: kindChoice } = form;
  const rooms = data.rooms.filter((room) => room.community_id === community.id);
  const endEditing = () => setForm(NOT_EDITING);
  return (
    <>
      <p className="setting-note">Каналы доступны всем участникам сервера.</p>
      {rights.channels && (
        <form className="settings-section" onSubmit={(event) => {
          event.preventDefault();
          const editing = editedChannel;
          const name = nameInput;
          run(async () => {
            if (editing) await channelRequest(editing.id, 'rename', { name, kind: editing.kind });
            else await communityRequest(community, 'channels', { name, kind: kindChoice });
            // Accepted: the form empties before the reload, which may fail on its own.
            endEditing();
            await refresh();
          });
        }}>
          <label>
            Название канала
            <input
              required
              maxLength={60}
              placeholder="Название канала"
              value={nameInput}
              disabled={busy}
              onChange={(event) => setForm({ channelNameInput: event.target.value })}
            />
          </label>
          {!editedChannel && (
            <label>
              Тип канала
              <select value={kindChoice} onChange={(event) => setForm({ channelKindChoice: event.target.value === 'voice' ? 'voice' : 'text' })}>
                <option value="text">Текстовый</option>
                <option value="voice">Голосовой</option>
              </select>
            </label>
          )}
          <div className="settings-actions">
            <button type="submit" className="primary" disabled={busy}>{editedChannel ? 'Сохранить канал' : 'Добавить канал'}</button>
            {editedChannel && <button type="button" className="outline" onClick={endEditing}>Отмена</button>}
          </div>
        </form>
      )}
      {rooms.map((room) => (
        <div key={room.id} className="settings-channel">
          <button type="button" onClick={() => { choose(room); close(); }}>
            {`${room.kind === 'text' ? '#' : '◉'} ${room.name}`}
          </button>
          {rights.channels && (
            <>
              <button type="button" disabled={busy} onClick={() => setForm({ editedChannel: room, channelNameInput: room.name })}>Изменить</button>
              <button
                type="button"
                className="destructive"
                disabled={busy}
                onClick={() => confirm({
                  title: `Удалить канал «${room.name}»?`,
                  description: 'Канал и его серверная история будут удалены. Это действие нельзя отменить.',
                  typed: false,
                  run: async () => {
                    await channelRequest(room.id, 'delete', {});
                    // The form as it is when the deletion is accepted, not as it was asked.
                    setForm((current) => (current.editedChannel?.id === room.id ? NOT_EDITING : {}));
                    await refresh();
                  },
                })}
              >
                Удалить
              </button>
            </>
          )}
        </div>
      ))}
    </>
  );
}

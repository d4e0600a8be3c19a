// Roles and members of a community in its settings. Only the owner edits roles and base
// roles; kicking follows the kick right, and administrators are the owner's to remove.
import { Plus } from 'lucide-react';
import { Avatar } from './people/Avatar';
import type { SettingsContext } from './ServerSettings';
import { NEW_ROLE, PERMISSIONS, communityRequest, memberRoleLabel, type Member, type Role } from './settingsModel';

function RoleEditor({ edited, context }: { edited: Role; context: SettingsContext }) {
  const { rights, busy, run, confirm, community, reloadLists, refresh, setForm } = context;
  const locked = !rights.owner || busy;
  const set = (change: Partial<Role>) => setForm((current) => (
    current.editedRole ? { editedRole: { ...current.editedRole, ...change } } : {}));
  const close = () => setForm({ editedRole: null });
  return (
    <form className="role-editor settings-section" onSubmit={(event) => {
      event.preventDefault();
      const { id, ...fields } = edited;
      run(async () => {
        await communityRequest(community, 'role-save', id === '' ? fields : edited);
        // Accepted: the editor closes before the reloads, which may fail on their own.
        close();
        await reloadLists();
        await refresh();
      });
    }}>
      <h3>{edited.id !== '' ? 'Настройки роли' : 'Новая роль'}</h3>
      <label>
        Название роли
        <input required maxLength={60} value={edited.name} disabled={locked} onChange={(event) => set({ name: event.target.value })} />
      </label>
      <label className="settings-inline">
        Цвет роли
        <input type="color" value={edited.color} disabled={locked} onChange={(event) => set({ color: event.target.value })} />
      </label>
      {PERMISSIONS.map(([flag, title, text]) => (
        <label key={flag} className="permission-row">
          <span>
            <b>{title}</b>
            <small>{text}</small>
          </span>
          <input type="checkbox" checked={edited[flag] === true} disabled={locked} onChange={(event) => set({ [flag]: event.target.checked })} />
        </label>
      ))}
      <div className="settings-actions">
        {rights.owner && <button type="submit" className="primary" disabled={busy || edited.name.trim() === ''}>Сохранить роль</button>}
        <button type="button" className="outline" onClick={close}>Отмена</button>
        {rights.owner && edited.id !== '' && (
          <button
            type="button"
            className="danger"
            disabled={busy}
            onClick={() => confirm({
              title: `Удалить роль «${edited.name}»?`,
              description: 'Роль и выданные ею права будут сняты со всех участников.',
              typed: false,
              run: async () => {
                await communityRequest(community, 'role-delete', { id: edited.id });
                close();
                await reloadLists();
                await refresh();
              },
            })}
          >
            Удалить роль
          </button>
        )}
      </div>
    </form>
  );
}

export function RolesSection(context: SettingsContext) {
  const { rights, busy, roles, listsLoading, form: { editedRole }, setForm } = context;
  return (
    <>
      <p className="setting-note">Владелец управляет ролями. У каждого участника может быть одна дополнительная роль; её права дополняют базовую роль.</p>
      <div className="builtin-roles">
        <div><b>Владелец</b><small>Все права, назначение ролей и удаление сервера.</small></div>
        <div><b>Администратор</b><small>Каналы, приглашения, исключение обычных участников.</small></div>
        <div><b>Участник</b><small>Переписка, звонки и просмотр каналов.</small></div>
      </div>
      {listsLoading ? <p>Загрузка…</p> : (
        <div className="role-list">
          {roles.map((role) => (
            <button key={role.id} type="button" onClick={() => setForm({ editedRole: { ...role } })}>
              <span className="role-dot" style={{ backgroundColor: role.color }} />
              {role.name}
              <small>{rights.owner ? 'Изменить' : 'Посмотреть'}</small>
            </button>
          ))}
        </div>
      )}
      {rights.owner && (
        <button type="button" className="outline" disabled={busy} onClick={() => setForm({ editedRole: { ...NEW_ROLE } })}>
          <Plus size={16} />
          Создать роль
        </button>
      )}
      {editedRole && <RoleEditor edited={editedRole} context={context} />}
    </>
  );
}

/** Whether the viewer may remove this member. */
export function mayKick(context: Pick<SettingsContext, 'rights' | 'data'>, member: Member): boolean {
  const { rights, data } = context;
  return rights.kick && member.role !== 'owner' && (rights.owner || member.role !== 'admin') && member.id !== data.user.id;
}

export function MembersSection(context: SettingsContext) {
  const { rights, busy, members, roles, listsLoading, run, confirm, community, reloadLists, refresh } = context;
  if (listsLoading) return <p>Загрузка…</p>;
  const change = (name: string, body: unknown) => run(async () => {
    await communityRequest(community, name, body);
    await reloadLists();
    await refresh();
  });
  return (
    <>
      {members.map((member) => (
        <div key={member.id} className="server-member">
          <Avatar user={member} />
          <div className="server-member-name">
            <b>{member.username}</b>
            <small style={member.role_name && member.role_color ? { color: member.role_color } : undefined}>{memberRoleLabel(member)}</small>
          </div>
          {rights.owner && member.role !== 'owner' && (
            <div className="member-role-inputs">
              <label>
                Базовая роль
                <select
                  aria-label={`Базовая роль ${member.username}`}
                  value={member.role}
                  disabled={busy}
                  onChange={(event) => change('role', { userId: member.id, role: event.target.value })}
                >
                  <option value="member">Участник</option>
                  <option value="admin">Администратор</option>
                </select>
              </label>
              <label>
                Дополнительная роль
                <select
                  aria-label={`Дополнительная роль ${member.username}`}
                  value={member.role_id ?? ''}
                  disabled={busy}
                  onChange={(event) => change('role-assign', { userId: member.id, roleId: event.target.value === '' ? null : event.target.value })}
                >
                  <option value="">Без роли</option>
                  {roles.map((role) => <option key={role.id} value={role.id}>{role.name}</option>)}
                </select>
              </label>
            </div>
          )}
          {mayKick(context, member) && (
            <button
              type="button"
              className="destructive"
              disabled={busy}
              onClick={() => confirm({
                title: `Исключить ${member.username}?`,
                description: 'Участник потеряет доступ к серверу. Вернуться можно по приглашению.',
                typed: false,
                run: async () => {
                  await communityRequest(community, 'kick', { userId: member.id });
                  await reloadLists();
                  await refresh();
                },
              })}
            >
              Исключить
            </button>
          )}
        </div>
      ))}
    </>
  );
}

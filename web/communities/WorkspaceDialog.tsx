// The workspace dialog: create or join a community, start a group call, or confirm leaving one.
import { DialogFrame, DialogTitle } from '../core/dialog/DialogFrame';
import { useAppState, patchSlice } from '../core/store';
import {
  MAX_CALL_CONTACTS, closeDialog, createCommunity, createGroupCall, joinCommunity, tickContact,
} from './workspaceActions';

const TITLES = { create: 'Создать сервер', join: 'Присоединиться к серверу', call: 'Групповой звонок' } as const;

function CreateForm() {
  const nameText = useAppState((state) => state.workspaceNav.nameText);
  const busy = useAppState((state) => state.workspaceNav.busy);
  return (
    <form onSubmit={(event) => { event.preventDefault(); void createCommunity(); }}>
      <label>
        Название сервера
        <input
          autoFocus
          required
          maxLength={60}
          value={nameText}
          onChange={(event) => patchSlice('workspaceNav', { nameText: event.target.value })}
        />
      </label>
      <p className="setting-note">Голос и файлы передаются между участниками. Сервер хранит структуру, роли и текст за 10 дней.</p>
      <button type="submit" className="primary" disabled={busy}>Создать</button>
    </form>
  );
}

function JoinForm() {
  const inviteCode = useAppState((state) => state.workspaceNav.inviteCode);
  const busy = useAppState((state) => state.workspaceNav.busy);
  return (
    <form onSubmit={(event) => { event.preventDefault(); void joinCommunity(); }}>
      <label>
        Код приглашения
        <input
          autoFocus
          required
          maxLength={100}
          value={inviteCode}
          onChange={(event) => patchSlice('workspaceNav', { inviteCode: event.target.value })}
        />
      </label>
      <button type="submit" className="primary" disabled={busy}>Присоединиться</button>
    </form>
  );
}

function CallForm() {
  const nameText = useAppState((state) => state.workspaceNav.nameText);
  const busy = useAppState((state) => state.workspaceNav.busy);
  const ticked = useAppState((state) => state.workspaceNav.callParticipants);
  const contacts = useAppState((state) => state.account.bootstrap?.contacts);
  const accepted = (contacts ?? []).filter((contact) => contact.status === 'accepted');
  const full = ticked.length >= MAX_CALL_CONTACTS;
  return (
    <form onSubmit={(event) => { event.preventDefault(); void createGroupCall(); }}>
      <label>
        Название на этом устройстве
        <input
          maxLength={60}
          placeholder="Вечерняя игра"
          value={nameText}
          onChange={(event) => patchSlice('workspaceNav', { nameText: event.target.value })}
        />
      </label>
      <p className="setting-note">
        Выберите до 11 взаимных друзей. Звонок не требует сервера-сообщества; на VPS сохраняется состав участников, история остаётся у клиентов.
      </p>
      {accepted.map((contact) => {
        const on = ticked.includes(contact.id);
        return (
          <label key={contact.id} className="check-setting">
            <input
              type="checkbox"
              checked={on}
              disabled={!on && full}
              onChange={(event) => tickContact(contact.id, event.target.checked)}
            />
            {contact.username}
          </label>
        );
      })}
      {accepted.length === 0 && <p className="setting-note">Сначала добавьте друга и подтвердите заявку.</p>}
      <button type="submit" className="primary" disabled={busy}>Создать звонок</button>
    </form>
  );
}

export function WorkspaceDialog({ selectedCommunityName }: { selectedCommunityName: string | undefined }) {
  const mode = useAppState((state) => state.workspaceNav.dialogMode);
  const confirmation = useAppState((state) => state.workspaceNav.confirmation);
  const errorText = useAppState((state) => state.workspaceNav.errorText);
  const busy = useAppState((state) => state.workspaceNav.busy);
  if (mode === null) return null;
  const title = mode === 'manage' ? selectedCommunityName ?? 'Управление звонком' : TITLES[mode];
  // Escape as the close button: the inputs, ticks and confirmation stay for the next opening.
  return (
    <DialogFrame className="modal workspace-modal" onCancel={closeDialog}>
      <div className="modal-heading">
        <DialogTitle>{title}</DialogTitle>
        <button type="button" aria-label="Закрыть" onClick={closeDialog}>✕</button>
      </div>
      {mode === 'create' && <CreateForm />}
      {mode === 'join' && <JoinForm />}
      {mode === 'call' && <CallForm />}
      {confirmation && (
        <div className="confirmation">
          <p>{confirmation.text}</p>
          <button type="button" className="danger" disabled={busy} onClick={() => void confirmation.run()}>Подтвердить</button>
          <button type="button" className="outline" onClick={() => patchSlice('workspaceNav', { confirmation: null })}>Отмена</button>
        </div>
      )}
      {errorText !== '' && <p role="alert" className="setting-note">{errorText}</p>}
    </DialogFrame>
  );
}

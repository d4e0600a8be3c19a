// The settings dialog of one community: five sections, a delete or leave action, and the
// confirmation that lies over them. One action runs at a time; a second is dropped.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Bell, Hash, Settings, Shield, Trash2, Users, X } from 'lucide-react';
import { errorText } from '../core/api';
import { DialogFrame } from '../core/dialog/DialogFrame';
import type { Bootstrap, Community, Room } from '../core/protocol';
import { communityRights, type CommunityRights } from './rights';
import { ChannelsSection } from './settingsChannels';
import { MembersSection, RolesSection } from './settingsPeople';
import { NotificationsSection, OverviewSection } from './settingsOverview';
import {
  communityRequest, loadLists, openingForm,
  type FormChange, type Member, type Role, type SettingsConfirmation, type SettingsForm,
} from './settingsModel';

export const SUCCESS_MS = 3_000;
const SAVED = 'Изменения сохранены';

const SECTIONS = [
  ['overview', 'Обзор', Settings],
  ['roles', 'Роли', Shield],
  ['members', 'Участники', Users],
  ['channels', 'Каналы', Hash],
  ['notifications', 'Уведомления', Bell],
] as const;

export interface ServerSettingsProps {
  data: Bootstrap;
  community: Community;
  initialTab?: string;
  initialDanger?: boolean;
  refresh: () => Promise<void>;
  close: () => void;
  onRemoved: () => void;
  choose: (room: Room) => void;
}

/** What every section gets from the dialog. */
export interface SettingsContext {
  data: Bootstrap;
  community: Community;
  rights: CommunityRights;
  busy: boolean;
  members: Member[];
  roles: Role[];
  listsLoading: boolean;
  form: SettingsForm;
  setForm: (change: FormChange) => void;
  run: (action: () => Promise<void>, success?: string) => void;
  confirm: (confirmation: SettingsConfirmation) => void;
  reloadLists: () => Promise<void>;
  refresh: () => Promise<void>;
  choose: (room: Room) => void;
  close: () => void;
}

function dangerConfirmation(community: Community, props: ServerSettingsProps): SettingsConfirmation {
  const owner = communityRights(community).owner;
  return {
    title: owner ? 'Удалить сервер?' : 'Покинуть сервер?',
    description: owner
      ? 'Каналы, роли и история сервера будут удалены для всех. Это действие нельзя отменить.'
      : 'Вы потеряете доступ к каналам. Вернуться можно по новому приглашению.',
    typed: owner,
    run: async () => {
      await communityRequest(community, owner ? 'delete' : 'leave', {});
      await props.refresh();
      props.onRemoved();
      props.close();
    },
  };
}

function Confirmation({ shown, community, busy, typed, setTyped, cancel, submit }: {
  shown: SettingsConfirmation; community: Community; busy: boolean; typed: string;
  setTyped: (text: string) => void; cancel: () => void; submit: () => void;
}) {
  return (
    <div className="server-confirm-mask">
      <form
        className="server-confirm"
        role="alertdialog"
        aria-modal="true"
        aria-label={shown.title}
        onSubmit={(event) => { event.preventDefault(); submit(); }}
      >
        <h3>{shown.title}</h3>
        <p>{shown.description}</p>
        {shown.typed && (
          <label>
            {`Введите название сервера: ${community.name}`}
            <input autoFocus autoComplete="off" disabled={busy} value={typed} onChange={(event) => setTyped(event.target.value)} />
          </label>
        )}
        <div className="settings-actions">
          <button type="button" className="outline" disabled={busy} onClick={cancel}>Отмена</button>
          <button
            type="submit"
            className="danger"
            autoFocus={!shown.typed}
            disabled={busy || (shown.typed && typed !== community.name)}
          >
            Подтвердить
          </button>
        </div>
      </form>
    </div>
  );
}

export function ServerSettings(props: ServerSettingsProps) {
  const { community, data } = props;
  const rights = communityRights(community);
  const [activeTab, setActiveTab] = useState(props.initialTab ?? 'overview');
  const [members, setMembers] = useState<Member[]>([]);
  const [roles, setRoles] = useState<Role[]>([]);
  const [listsLoading, setListsLoading] = useState(true);
  const [form, setFormState] = useState(() => openingForm(community));
  const setForm = (change: FormChange) => setFormState((current) => (
    { ...current, ...(typeof change === 'function' ? change(current) : change) }));
  const [busy, setBusy] = useState(false);
  const guard = useRef(false);
  const [settingsError, setError] = useState('');
  const [settingsSuccess, setSuccess] = useState('');
  const [shown, setShown] = useState<SettingsConfirmation | null>(() => (props.initialDanger ? dangerConfirmation(community, props) : null));
  const [confirmTyped, setConfirmTyped] = useState('');
  const alive = useRef(true);

  const reloadLists = async () => {
    const lists = await loadLists(community);
    if (!alive.current) return;
    setMembers(lists.members);
    setRoles(lists.roles);
  };

  useEffect(() => {
    alive.current = true;
    reloadLists()
      .catch((failure: unknown) => { if (alive.current) setError(errorText(failure)); })
      .finally(() => { if (alive.current) setListsLoading(false); });
    return () => {
      alive.current = false;
    };
    // Once per dialog: the dialog is keyed by its community.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (settingsSuccess === '') return undefined;
    const timer = setTimeout(() => setSuccess(''), SUCCESS_MS);
    return () => clearTimeout(timer);
  }, [settingsSuccess]);

  const run = (action: () => Promise<void>, success = SAVED) => {
    if (guard.current) return;
    guard.current = true;
    setBusy(true);
    setError('');
    setSuccess('');
    void action().then(
      () => { if (alive.current) setSuccess(success); },
      (failure: unknown) => { if (alive.current) setError(failure instanceof Error ? failure.message : String(failure)); },
    ).finally(() => {
      guard.current = false;
      if (alive.current) setBusy(false);
    });
  };

  const confirm = (confirmation: SettingsConfirmation) => {
    setConfirmTyped('');
    setShown(confirmation);
    setError('');
  };

  // Escape: nothing while an action runs; else an open confirmation closes, else the dialog.
  const cancel = () => {
    if (guard.current) return;
    if (shown) setShown(null);
    else props.close();
  };

  const context: SettingsContext = {
    data, community, rights, busy, members, roles, listsLoading, form, setForm, run, confirm, reloadLists,
    refresh: props.refresh, choose: props.choose, close: props.close,
  };
  const section = SECTIONS.find(([id]) => id === activeTab) ?? SECTIONS[0];
  const sections: Record<string, ReactNode> = {
    overview: <OverviewSection {...context} />,
    roles: <RolesSection {...context} />,
    members: <MembersSection {...context} />,
    channels: <ChannelsSection {...context} />,
    notifications: <NotificationsSection {...context} />,
  };

  // The focus goes to the dialog itself, or to the confirmation shown at opening; while a
  // confirmation is shown the rest of the dialog is inert, so Tab goes round inside it.
  return (
    <DialogFrame mask="server-settings-mask" className="server-settings" label={`Настройки сервера ${community.name}`} focusBox onCancel={cancel}>
      <nav className="server-settings-nav" aria-label="Разделы настроек сервера" inert={shown !== null}>
        <div className="server-settings-name">{community.name}</div>
        {SECTIONS.map(([id, label, Icon]) => (
          <button
            key={id}
            type="button"
            className={id === section[0] ? 'selected' : undefined}
            aria-current={id === section[0] ? 'page' : undefined}
            onClick={() => { setActiveTab(id); setError(''); setSuccess(''); }}
          >
            <Icon size={18} />
            {label}
          </button>
        ))}
        <div className="settings-nav-divider" />
        <button type="button" className="destructive" disabled={busy} onClick={() => confirm(dangerConfirmation(community, props))}>
          <Trash2 size={18} />
          {rights.owner ? 'Удалить сервер' : 'Покинуть сервер'}
        </button>
      </nav>
      <div className="server-settings-content" inert={shown !== null}>
        <header>
          <div>
            <small>НАСТРОЙКИ СЕРВЕРА</small>
            <h2>{section[1]}</h2>
          </div>
          <button type="button" className="settings-close" aria-label="Закрыть настройки сервера" disabled={busy} onClick={props.close}>
            <X size={18} />
            <small>ESC</small>
          </button>
        </header>
        {settingsError !== '' && <p className="settings-error" role="alert">{settingsError}</p>}
        {settingsSuccess !== '' && <p className="settings-success" role="status">{settingsSuccess}</p>}
        {sections[section[0]]}
      </div>
      {shown && (
        <Confirmation
            shown={shown}
            community={community}
            busy={busy}
            typed={confirmTyped}
            setTyped={setConfirmTyped}
            cancel={() => setShown(null)}
            submit={() => run(async () => { await shown.run(); if (alive.current) setShown(null); })}
        />
      )}
    </DialogFrame>
  );
}

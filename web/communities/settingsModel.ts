// What the community settings dialog loads and derives: members, roles, labels, focus order.
import { accountRequest } from './accountRequest';
import { pathId } from '../core/api';
import type { Community, Member, Role as RoleRecord, Room } from '../core/protocol';

export type { Member };

/** A role as the settings edit it: a new one has the id "". */
export type Role = RoleRecord & { id: string };

export interface SettingsConfirmation {
  title: string;
  description: string;
  typed: boolean;
  run: () => Promise<void>;
}

/**
 * The work in the dialog's sections, held by the dialog so that it survives a change of
 * section. The name and the notification choices are taken once, at opening.
 */
export interface SettingsForm {
  nameInput: string;
  createdInvite: string;
  modeChoice: string;
  mutedChoice: boolean;
  editedRole: Role | null;
  editedChannel: Room | null;
  channelNameInput: string;
  channelKindChoice: 'text' | 'voice';
}

export type FormChange = Partial<SettingsForm> | ((form: SettingsForm) => Partial<SettingsForm>);

export function openingForm(community: Community): SettingsForm {
  return {
    nameInput: community.name,
    createdInvite: '',
    modeChoice: community.notification_mode || 'mentions',
    mutedChoice: community.muted === true,
    editedRole: null,
    editedChannel: null,
    channelNameInput: '',
    channelKindChoice: 'text',
  };
}

export const NEW_ROLE: Role = {
  id: '', name: '', color: '#55d8bf', manage_channels: false, invite_members: false, kick_members: false,
  rename_server: false, manage_messages: false,
};

export const PERMISSIONS: readonly [keyof Role & string, string, string][] = [
  ['manage_channels', 'Управлять каналами', 'Создание, переименование и удаление каналов.'],
  ['invite_members', 'Приглашать участников', 'Создание приглашений на сервер.'],
  ['kick_members', 'Исключать участников', 'Исключение обычных участников; владелец и администраторы защищены.'],
  ['manage_messages', 'Управлять сообщениями', 'Удалять и закреплять сообщения других участников.'],
  ['rename_server', 'Переименовывать сервер', 'Изменение общего названия сервера.'],
];

export function communityRequest<T = Record<string, unknown>>(community: Community, name: string, body?: unknown): Promise<T> {
  return accountRequest<T>(`/api/communities/${pathId(community.id)}/${name}`, body);
}

export function channelRequest(roomId: string, name: 'rename' | 'delete', body: unknown): Promise<unknown> {
  return accountRequest(`/api/channels/${pathId(roomId)}/${name}`, body);
}

/** An answer's list field; anything but a list reads as none. */
const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

/** Both lists at once; either failing changes neither. */
export async function loadLists(community: Community): Promise<{ members: Member[]; roles: Role[] }> {
  const [members, roles] = await Promise.all([
    communityRequest<{ members?: unknown }>(community, 'members'),
    communityRequest<{ roles?: unknown }>(community, 'roles'),
  ]);
  return { members: listOf<Member>(members.members), roles: listOf<Role>(roles.roles) };
}

export function memberRoleLabel(member: Member): string {
  if (member.role === 'owner') return 'Владелец';
  if (member.role === 'admin') return 'Администратор';
  return member.role_name || 'Участник';
}

export function ownStanding(community: Community): string {
  if (community.role === 'owner') return 'Вы — владелец';
  if (community.role === 'admin') return 'Вы — администратор';
  return community.role_name || 'Вы — участник';
}

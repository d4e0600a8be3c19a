import { LogOut, Trash2 } from 'lucide-react';
import type { ReactElement } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { isSeparator, type MenuAction } from '../core/contextMenu';
import type { CallInfo, Community } from '../core/protocol';
import { callShownName } from './callNames';
import { communityRights, type CommunityRights } from './rights';
import { serverMenuItems } from './serverMenu';

const community = (role: string, flags: Partial<Community> = {}): Community => ({
  id: 'k', name: 'Клуб', role, manage_channels: false, invite_members: false, kick_members: false,
  rename_server: false, manage_messages: false, ...flags,
});

const NONE: CommunityRights = { owner: false, admin: false, channels: false, invite: false, kick: false, rename: false, messages: false };
const ALL: CommunityRights = { owner: false, admin: true, channels: true, invite: true, kick: true, rename: false, messages: true };

describe('community rights', () => {
  it.each<[string, Partial<Community>, CommunityRights]>([
    ['member', {}, NONE],
    ['member', { manage_channels: true }, { ...NONE, channels: true }],
    ['member', { invite_members: true }, { ...NONE, invite: true }],
    ['member', { kick_members: true }, { ...NONE, kick: true }],
    ['member', { rename_server: true }, { ...NONE, rename: true }],
    ['member', { manage_messages: true }, { ...NONE, messages: true }],
    ['admin', {}, ALL],
    ['admin', { rename_server: true }, { ...ALL, rename: true }],
    ['admin', { manage_channels: true, kick_members: true }, ALL],
    ['owner', {}, { ...ALL, owner: true, rename: true }],
    ['owner', { rename_server: true, manage_messages: true }, { ...ALL, owner: true, rename: true }],
  ])('%s with %j', (role, flags, rights) => {
    expect(communityRights(community(role, flags))).toEqual(rights);
  });

  it('a community that is not listed grants nothing', () => {
    expect(communityRights(undefined)).toEqual(NONE);
  });
});

const entries = (found: Community) => {
  const open = vi.fn();
  const items = serverMenuItems(found, open).filter((item): item is MenuAction => !isSeparator(item));
  return { open, items, enabled: items.filter((item) => !item.disabled).map((item) => item.label) };
};

describe('server menu', () => {
  it.each<[string, Community, string[]]>([
    ['a member without flags', community('member'), ['Настройки сервера', 'Уведомления', 'Участники', 'Роли', 'Покинуть сервер']],
    ['a member who may invite', community('member', { invite_members: true }),
      ['Настройки сервера', 'Пригласить друзей', 'Уведомления', 'Участники', 'Роли', 'Покинуть сервер']],
    ['an administrator', community('admin'),
      ['Настройки сервера', 'Пригласить друзей', 'Уведомления', 'Участники', 'Роли', 'Управление каналами', 'Покинуть сервер']],
    ['the owner', community('owner'),
      ['Настройки сервера', 'Пригласить друзей', 'Уведомления', 'Участники', 'Роли', 'Управление каналами', 'Удалить сервер']],
  ])('%s', (_who, found, enabled) => {
    expect(entries(found).enabled).toEqual(enabled);
  });

  it.each<[string, number, object]>([
    ['Настройки сервера', 0, { id: 'k', tab: 'overview' }],
    ['Уведомления', 2, { id: 'k', tab: 'notifications' }],
    ['Управление каналами', 5, { id: 'k', tab: 'channels' }],
    ['Удалить сервер', 6, { id: 'k', tab: 'overview', danger: true }],
  ])('%s opens the settings at its tab', (label, index, request) => {
    const { open, items } = entries(community('owner'));
    expect(items[index]!.label).toBe(label);
    items[index]!.action();
    expect(open).toHaveBeenCalledWith(request);
  });

  it.each([['owner', Trash2], ['admin', LogOut]] as const)('the %s\'s last entry is a danger entry with its icon', (role, icon) => {
    const last = entries(community(role)).items.at(-1)!;
    expect(last.danger).toBe(true);
    expect((last.icon as ReactElement).type).toBe(icon);
  });
});

const call = (names: string[]): CallInfo => ({
  id: 'c1', kind: 'group', owner_id: 'me',
  participants: [{ id: 'me', username: 'ann' }, ...names.map((name) => ({ id: name, username: name }))],
});

describe('call names', () => {
  it.each<[string, CallInfo, Record<string, string>, string, string]>([
    ['alone, no label', call([]), {}, 'Групповой звонок', 'Групповой звонок'],
    ['with others', call(['bob', 'cat']), {}, 'Звонок: bob, cat', 'bob, cat'],
    ['a label wins', call(['bob']), { c1: 'Планёрка' }, 'Планёрка', 'Планёрка'],
    ['an empty label does not', call(['bob']), { c1: '' }, 'Звонок: bob', 'bob'],
  ])('%s', (_case, found, labels, picker, list) => {
    expect(callShownName(found, labels, 'me', true)).toBe(picker);
    expect(callShownName(found, labels, 'me', false)).toBe(list);
  });
});

// The server menu: community actions, each opening the settings dialog at its tab.
import { Bell, Hash, LogOut, Settings, Shield, Trash2, UserPlus, Users } from 'lucide-react';
import type { MenuItem } from '../core/contextMenu';
import type { Community } from '../core/protocol';
import { communityRights } from './rights';
import type { SettingsRequest } from './workspaceNavSlice';

export function serverMenuItems(community: Community, open: (request: SettingsRequest) => void): MenuItem[] {
  const rights = communityRights(community);
  const at = (tab: string, danger?: boolean) => () => open(danger ? { id: community.id, tab, danger } : { id: community.id, tab });
  return [
    { label: 'Настройки сервера', icon: <Settings size={16} />, action: at('overview') },
    { label: 'Пригласить друзей', icon: <UserPlus size={16} />, disabled: !rights.invite, action: at('overview') },
    { separator: true },
    { label: 'Уведомления', icon: <Bell size={16} />, action: at('notifications') },
    { label: 'Участники', icon: <Users size={16} />, action: at('members') },
    { label: 'Роли', icon: <Shield size={16} />, action: at('roles') },
    { label: 'Управление каналами', icon: <Hash size={16} />, disabled: !rights.channels, action: at('channels') },
    { separator: true },
    {
      label: rights.owner ? 'Удалить сервер' : 'Покинуть сервер',
      icon: rights.owner ? <Trash2 size={16} /> : <LogOut size={16} />,
      danger: true,
      action: at('overview', true),
    },
  ];
}

// The channel menu: open or join the room, and its community's channel settings by right.
import { Hash, Settings } from 'lucide-react';
import type { MenuItem } from '../core/contextMenu';
import type { Community, Room } from '../core/protocol';
import { selectChannel } from '../core/navigation';
import { emitWindowEvent } from '../core/windowEvents';
import { SERVER_MENU_EVENT } from './windowEvents';
import { communityRights, findCommunity } from './rights';

export function channelMenuItems(room: Room, communities: readonly Community[], x: number, y: number): MenuItem[] {
  const community = findCommunity(communities, room.community_id);
  return [
    {
      label: room.kind === 'text' ? 'Открыть чат' : 'Подключиться к каналу',
      icon: <Hash size={16} />,
      action: () => selectChannel(room),
    },
    {
      label: 'Настройки канала',
      icon: <Settings size={16} />,
      disabled: !communityRights(community).channels,
      action: () => {
        if (community) emitWindowEvent(SERVER_MENU_EVENT, { id: community.id, x, y, tab: 'channels' });
      },
    },
  ];
}

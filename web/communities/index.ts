// The communities subsystem: people (contacts, presence, avatars) and their person components.
import type { Subsystem } from '../core/registry';
import { ContactsSidebar } from './ContactsSidebar';
import { FriendsHome } from './FriendsHome';
import { openDirect } from './openDirect';
import { peopleSlice } from './peopleSlice';
import { AvatarSettings } from './AvatarSettings';
import { OwnAvatar, OwnPresencePicker } from './regions';
import { RemoveFriendDialog } from './RemoveFriendDialog';

export { Avatar } from './Avatar';
export { DeviceBadge } from './DeviceBadge';
export { PresenceLabel } from './PresenceLabel';
export { PresencePicker } from './PresencePicker';
export { AvatarSettings };
export { openContactMenu } from './contactMenu';
export { presenceLabels } from './person';

export const communities: Subsystem = {
  name: 'communities',
  slices: [peopleSlice],
  regions: {
    homeSidebar: ContactsSidebar,
    friendsHome: FriendsHome,
    presencePicker: OwnPresencePicker,
    avatar: OwnAvatar,
    removeFriendDialog: RemoveFriendDialog,
  },
  mounts: { avatarSettings: AvatarSettings },
  entries: { calls: { openDirect } },
};

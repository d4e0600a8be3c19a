// The communities subsystem: navigation between communities and group calls, their channels and
// voice rooms, and people (contacts, presence, avatars) with their person components.
import type { Overlay, Subsystem } from '../core/registry';
import { ContactsSidebar } from './ContactsSidebar';
import { FriendsHome } from './FriendsHome';
import { openDirect } from './openDirect';
import { peopleSlice } from './peopleSlice';
import { AvatarSettings } from './AvatarSettings';
import { OwnAvatar, OwnPresencePicker } from './regions';
import { RemoveFriendDialog } from './RemoveFriendDialog';
import { WorkspaceNav } from './WorkspaceNav';
import { workspaceNavSlice } from './workspaceNavSlice';
import { WorkspaceSidebar } from './WorkspaceSidebar';

export { PresencePicker } from './PresencePicker';
export { AvatarSettings };
export { openContactMenu } from './contactMenu';
export { presenceLabels } from './people/person';
export { communityRights, type CommunityRights } from './rights';

declare module '../core/registry' {
  interface Regions {
    /** Above the call dialogs (100). */
    removeFriendDialog: Overlay;
  }
}

export const communities: Subsystem = {
  name: 'communities',
  slices: [peopleSlice, workspaceNavSlice],
  regions: {
    workspaceNav: WorkspaceNav,
    workspaceSidebar: WorkspaceSidebar,
    homeSidebar: ContactsSidebar,
    friendsHome: FriendsHome,
    presencePicker: OwnPresencePicker,
    avatar: OwnAvatar,
    removeFriendDialog: { layer: 100, component: RemoveFriendDialog },
  },
  mounts: { avatarSettings: AvatarSettings },
  entries: { calls: { openDirect } },
};

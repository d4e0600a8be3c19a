// The communities subsystem: navigation between communities and group calls, their channels and
// voice rooms, and people (contacts, presence, avatars) with their person components.
import './navigation.css';
import './communities.css';
import { lazyComponent } from '../core/lazyComponent';
import type { Overlay, Subsystem } from '../core/registry';
import { emitWindowEvent } from '../core/windowEvents';
import { communityFrames } from './communityFrames';
import { ContactsSidebar } from './ContactsSidebar';
import { FriendsHome } from './FriendsHome';
import { openDirect } from './openDirect';
import { peopleSlice } from './peopleSlice';
import { OwnAvatar, OwnPresencePicker } from './regions';
import { RemoveFriendDialog } from './RemoveFriendDialog';
import { WorkspaceNav } from './WorkspaceNav';
import { workspaceNavSlice } from './workspaceNavSlice';
import { SERVER_MENU_EVENT, WORKSPACE_CREATE_EVENT } from './windowEvents';
import { VoiceMembers, WorkspaceSidebar } from './WorkspaceSidebar';

export { PresencePicker } from './PresencePicker';
export { openContactMenu } from './contactMenu';
export { presenceLabels } from './people/person';
export { communityRights, type CommunityRights } from './rights';

declare module '../core/registry' {
  interface Regions {
    /** Above the call dialogs (100). */
    removeFriendDialog: Overlay;
  }
}

declare module '../core/entries' {
  interface Entries {
    communities: {
      /** Opens the menu of community `id` at the point. */
      openServerMenu(id: string, at: { x: number; y: number }): void;
      /** Opens the dialog that creates or joins a community. */
      openCreateDialog(): void;
    };
  }
}

export const communities: Subsystem = {
  name: 'communities',
  slices: [peopleSlice, workspaceNavSlice],
  // The voice room's member list marks the chosen file recipient.
  reads: ['files'],
  frames: communityFrames,
  regions: {
    sidebarTop: WorkspaceNav,
    sidebarWorkspace: WorkspaceSidebar,
    sidebarWorkspaceEnd: VoiceMembers,
    sidebarHome: ContactsSidebar,
    friendsView: FriendsHome,
    sidebarBottom: OwnPresencePicker,
    profileStart: OwnAvatar,
    settingsTop: lazyComponent(async () => (await import('./avatarSection')).OwnAvatarSettings),
    removeFriendDialog: { layer: 100, component: RemoveFriendDialog },
  },
  entries: {
    calls: { openDirect },
    communities: {
      openServerMenu: (id, at) => emitWindowEvent(SERVER_MENU_EVENT, { id, ...at }),
      openCreateDialog: () => emitWindowEvent(WORKSPACE_CREATE_EVENT, null),
    },
  },
};

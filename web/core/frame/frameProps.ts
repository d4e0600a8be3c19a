import type { ChangeEvent, Dispatch, MouseEvent, ReactNode, RefObject, SetStateAction } from 'react';
import type { ContextMenuState } from '../contextMenu';

/*
 * What the page frame reads and calls. The App fills it from its state: plain values, its own
 * setters (useState's dispatchers fit as they are) and its actions. The record types list only
 * the fields the frame reads, so the App's full server records fit them unchanged.
 */

export interface FrameUser {
  id: string;
  username: string;
}

export interface FrameCommunity {
  id: string;
  name: string;
}

export interface FrameRoom {
  id: string;
  name: string;
  kind: string;
}

export interface FrameBootstrap {
  user: FrameUser;
  communities: readonly FrameCommunity[];
}

/**
 * Regions that other parts of the client own. The App renders each owner's component here
 * (or nothing while it is hidden or not built); the frame only places them in its fixed order.
 */
export interface FrameRegions {
  /** Community navigation, below the sidebar title. */
  workspaceNav?: ReactNode;
  /** Home view: the user search and the contact list. */
  homeSidebar?: ReactNode;
  /** Workspace view: the channel list and the voice room's participants. */
  workspaceSidebar?: ReactNode;
  /** The presence picker of the sidebar's bottom strip. */
  presencePicker?: ReactNode;
  /** The own avatar in the profile strip. */
  avatar?: ReactNode;
  /** Control banner, share banner, stream invitations and the screen panel, in that order. */
  screenRegions?: ReactNode;
  settingsPage?: ReactNode;
  directPanel?: ReactNode;
  friendsHome?: ReactNode;
  /** The channel chat with its compose form. */
  channelChat?: ReactNode;
  bottomControls?: ReactNode;
  transferProgress?: ReactNode;
  selfPreview?: ReactNode;
  shareDialog?: ReactNode;
  activityDialog?: ReactNode;
  updateNotice?: ReactNode;
  incomingCall?: ReactNode;
  activeConnection?: ReactNode;
  voiceSwitchDialog?: ReactNode;
  addParticipantsDialog?: ReactNode;
  removeFriendDialog?: ReactNode;
  sendFileDialog?: ReactNode;
  incomingFileDialog?: ReactNode;
  controlRequestDialog?: ReactNode;
}

export interface PageFrameProps {
  bootstrap: FrameBootstrap;

  settingsOpen: boolean;
  setSettingsOpen: Dispatch<SetStateAction<boolean>>;
  homeView: boolean;
  setHomeView: Dispatch<SetStateAction<boolean>>;
  directContact: FrameUser | null;
  /** The frame only clears it (rail home button). */
  setDirectContact: (value: null) => void;
  navigationOpen: boolean;
  setNavigationOpen: Dispatch<SetStateAction<boolean>>;
  /** A community id, "call:" and a call id, or "". */
  workspace: string;

  contextMenu: ContextMenuState | null;
  setContextMenu: (value: null) => void;
  androidMicDialog: boolean;
  setAndroidMicDialog: Dispatch<SetStateAction<boolean>>;
  toast: string;
  setToast: Dispatch<SetStateAction<string>>;
  activity: readonly unknown[];
  setActivityOpen: Dispatch<SetStateAction<boolean>>;

  /** The session's status text; "Нет связи" before the first status. */
  networkStatus: string;
  voiceRoomId: string;
  micOn: boolean;
  micBusy: boolean;
  deafened: boolean;
  currentCall: { state: string } | null;

  textRoom: FrameRoom | null;
  textRoomTitle: string;
  /** A screen is shown in the screen panel (state class for the sheet). */
  screenPanelShown: boolean;

  fileInputRef: RefObject<HTMLInputElement | null>;

  selectWorkspace: (id: string) => void;
  openServerMenu: (event: MouseEvent<HTMLElement>, communityId: string) => void;
  handleMicToggle: () => unknown;
  handleDeafenToggle: () => unknown;
  logout: () => unknown;
  routeFiles: (files: File[]) => unknown;
  handleFileInput: (event: ChangeEvent<HTMLInputElement>) => unknown;
  /** Sends the host command "android_open_settings"; its answer and failure are ignored. */
  openAndroidSettings: () => Promise<unknown>;

  regions: FrameRegions;
}

// Components of other subsystems that the core places with props it computes from the state:
// the sections of the settings page and the direct-conversation panel. Each owner registers
// its component under its name; a name nobody filled renders nothing.
import type { ComponentType } from 'react';
import type { AudioSettings } from './audioSettings';
import type { LocalCallState } from './state';
import type { Contact, RoomPeer, User } from './protocol';

export interface AvatarSettingsProps {
  user: User;
  token: string;
  /** Awaited after a successful change. */
  refresh: () => Promise<void>;
}

export interface AudioSettingsFormProps {
  settings: AudioSettings;
  /** Rejects with a text on failure. */
  apply: (settings: AudioSettings) => Promise<void>;
  mobile: boolean;
  /** The microphone level in dBFS, or null without a session. */
  liveLevel: () => number | null;
}

export interface UpdateSettingsProps {
  platform: string;
  inCall: boolean;
}

export interface HotkeySettingsProps {
  mobile: boolean;
  pttKey: string;
  onSaved: () => void;
}

export interface DirectPanelProps {
  base: string;
  token: string;
  me: User;
  user: User;
  contact?: Contact;
  session: LocalCallState | null;
  mic: boolean;
  deafened: boolean;
  sharing: boolean;
  ptt: boolean;
  busy: boolean;
  /** Someone else is in the voice room. */
  connected: boolean;
  mode: string;
  canHelp: boolean;
  controlling: boolean;
  networkStatus: string;
  participants: RoomPeer[];
  peerVolume: (peerId: string) => number;
  setPeerVolume: (peerId: string, volume: number) => void;
  onCall: () => void;
  onEnd: () => void;
  onMic: () => void;
  onDeafen: () => void;
  onShare: () => void;
  onFile: () => void;
  onFiles: (files: File[]) => void;
  onHelp: () => void;
  onAdd: () => void;
  onPTT: (pressed: boolean) => void;
  onError: (text: string) => void;
}

export interface Mounts {
  avatarSettings: ComponentType<AvatarSettingsProps>;
  audioSettings: ComponentType<AudioSettingsFormProps>;
  updateSettings: ComponentType<UpdateSettingsProps>;
  hotkeySettings: ComponentType<HotkeySettingsProps>;
  directPanel: ComponentType<DirectPanelProps>;
}

export type MountName = keyof Mounts;

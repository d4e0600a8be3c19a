// Components of other subsystems that the core places with props it computes from the state:
// the sections of the settings page. Each owner registers
// its component under its name; a name nobody filled renders nothing.
import type { ComponentType } from 'react';
import type { AudioSettings } from './audioSettings';
import type { User } from './protocol';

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

export interface Mounts {
  avatarSettings: ComponentType<AvatarSettingsProps>;
  audioSettings: ComponentType<AudioSettingsFormProps>;
  updateSettings: ComponentType<UpdateSettingsProps>;
  hotkeySettings: ComponentType<HotkeySettingsProps>;
}

export type MountName = keyof Mounts;

// The state of the community navigation: its dialog, the server menu and settings requests,
// and the call labels of the signed-in user.
import type { SliceSpec } from '../core/store';
import type { CallLabels } from './callLabels';

export type DialogMode = 'create' | 'join' | 'call' | 'manage';

export interface ServerMenuRequest {
  id: string;
  x: number;
  y: number;
}

export interface SettingsRequest {
  id: string;
  tab: string;
  danger?: boolean;
}

export interface Confirmation {
  text: string;
  run: () => Promise<void>;
}

export interface WorkspaceNavSlice {
  settingsRequest: SettingsRequest | null;
  menuRequest: ServerMenuRequest | null;
  dialogMode: DialogMode | null;
  /** Raised whenever the dialog opens, closes or changes mode: a request finishes only its own. */
  dialogSerial: number;
  nameText: string;
  inviteCode: string;
  errorText: string;
  busy: boolean;
  /** Ticked contacts in ticking order. */
  callParticipants: string[];
  /** Labels of the user `labelsUser`; never shown for another account. */
  labelsUser: string;
  callLabels: CallLabels;
  confirmation: Confirmation | null;
}

declare module '../core/store' {
  interface SubsystemSlices {
    workspaceNav: WorkspaceNavSlice;
  }
}

export const workspaceNavSlice: SliceSpec<'workspaceNav'> = {
  key: 'workspaceNav',
  initial: () => ({
    settingsRequest: null, menuRequest: null, dialogMode: null, dialogSerial: 0, nameText: '', inviteCode: '',
    errorText: '', busy: false, callParticipants: [], labelsUser: '', callLabels: {}, confirmation: null,
  }),
};

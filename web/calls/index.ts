// The calls subsystem: the voice-connection bar, the dialog that switches voice rooms, and
// peer-to-peer files.
import type { Subsystem } from '../core/registry';
import { ActiveConnection } from './ActiveConnection';
import { filesPart } from './files';
import { VoiceSwitchDialog } from './VoiceSwitchDialog';

export const calls: Subsystem = {
  name: 'calls',
  ...filesPart,
  regions: { activeConnection: ActiveConnection, voiceSwitchDialog: VoiceSwitchDialog, ...filesPart.regions },
};

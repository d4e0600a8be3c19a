// The calls subsystem: so far the voice-connection bar and the dialog that switches voice rooms.
import type { Subsystem } from '../core/registry';
import { ActiveConnection } from './ActiveConnection';
import { VoiceSwitchDialog } from './VoiceSwitchDialog';

export const calls: Subsystem = {
  name: 'calls',
  regions: { activeConnection: ActiveConnection, voiceSwitchDialog: VoiceSwitchDialog },
};

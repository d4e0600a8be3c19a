// The calls subsystem: the peer mesh of every session, the voice-connection bar and the dialog
// that switches voice rooms.
import type { Subsystem } from '../core/registry';
import { appStore } from '../core/store';
import { PeerMesh } from './mesh/peerMesh';
import { ActiveConnection } from './ActiveConnection';
import { VoiceSwitchDialog } from './VoiceSwitchDialog';

export const calls: Subsystem = {
  name: 'calls',
  regions: { activeConnection: ActiveConnection, voiceSwitchDialog: VoiceSwitchDialog },
  attachSession: (session) => { session.media = new PeerMesh(session, appStore.getState().settings.audio); },
};

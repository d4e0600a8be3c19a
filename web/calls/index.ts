// The calls subsystem: the peer mesh of every session, the voice-connection bar, the dialog
// that switches voice rooms, and peer-to-peer files.
import type { Subsystem } from '../core/registry';
import { appStore } from '../core/store';
import { PeerMesh } from './mesh/peerMesh';
import { ActiveConnection } from './ActiveConnection';
import { attachFiles, filesPart } from './files';
import { VoiceSwitchDialog } from './VoiceSwitchDialog';

export const calls: Subsystem = {
  name: 'calls',
  ...filesPart,
  regions: { activeConnection: ActiveConnection, voiceSwitchDialog: VoiceSwitchDialog, ...filesPart.regions },
  attachSession: (session) => {
    session.media = new PeerMesh(session, appStore.getState().settings.audio);
    attachFiles(session);
  },
};

// The calls subsystem: the peer mesh of every session, the call lifecycle with its dialogs,
// the voice-connection bar, the dialog that switches voice rooms, and peer-to-peer files.
import type { Subsystem } from '../core/registry';
import { appStore } from '../core/store';
import { PeerMesh } from './mesh/peerMesh';
import { ActiveConnection } from './ActiveConnection';
import { callLifecycle } from './call';
import { attachFiles, filesPart } from './files';
import { VoiceSwitchDialog } from './VoiceSwitchDialog';

export const calls: Subsystem = {
  name: 'calls',
  slices: [...callLifecycle.slices, ...filesPart.slices],
  events: { ...callLifecycle.events, ...filesPart.events },
  regions: {
    activeConnection: ActiveConnection, voiceSwitchDialog: VoiceSwitchDialog,
    ...callLifecycle.regions, ...filesPart.regions,
  },
  entries: { ...callLifecycle.entries, ...filesPart.entries },
  signOut: callLifecycle.signOut,
  attachSession: (session) => {
    session.media = new PeerMesh(session, appStore.getState().settings.audio);
    attachFiles(session);
  },
};

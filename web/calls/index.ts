// The calls subsystem: the peer mesh of every session, the call lifecycle with its dialogs,
// the voice-connection bar and the dialog that switches voice rooms.
import type { Subsystem } from '../core/registry';
import { appStore } from '../core/store';
import { PeerMesh } from './mesh/peerMesh';
import { ActiveConnection } from './ActiveConnection';
import { callLifecycle } from './call';
import { VoiceSwitchDialog } from './VoiceSwitchDialog';

export const calls: Subsystem = {
  name: 'calls',
  slices: callLifecycle.slices,
  events: callLifecycle.events,
  regions: { activeConnection: ActiveConnection, voiceSwitchDialog: VoiceSwitchDialog, ...callLifecycle.regions },
  entries: callLifecycle.entries,
  signOut: callLifecycle.signOut,
  attachSession: (session) => { session.media = new PeerMesh(session, appStore.getState().settings.audio); },
};

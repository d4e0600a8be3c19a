// The direct-conversation region: the panel with the state and actions it shows, read from
// the store and the other subsystems' entries.
import { notify } from '../core/activity';
import { defaultServerEndpoint } from '../core/api';
import { statusText } from '../core/connection';
import { openFilePicker } from '../core/frame/fileInput';
import { entries } from '../core/registry';
import { useAppState } from '../core/store';
import { DirectPanel, type DirectPanelProps } from './DirectPanel';

export function DirectPanelRegion() {
  const me = useAppState((state) => state.account.bootstrap?.user);
  const token = useAppState((state) => state.account.sessionToken);
  const user = useAppState((state) => state.ui.directContact);
  const contacts = useAppState((state) => state.account.contacts);
  const voice = useAppState((state) => state.voice);
  const roomPeers = useAppState((state) => state.room.roomPeers);
  const sharing = useAppState((state) => state.screen.sharing);
  const screenStreams = useAppState((state) => state.screen.screenStreams);
  const controllingLink = useAppState((state) => state.control.controllingLink);
  const operationBusy = useAppState((state) => state.signIn.operationBusy);
  const mode = useAppState((state) => state.audio.settings.mode);
  const status = useAppState((state) => state.link.status);
  if (me === undefined || user === null) return null;
  const contactId = user.id;

  const props: DirectPanelProps = {
    base: defaultServerEndpoint,
    token,
    me,
    user,
    contact: contacts.find((contact) => contact.id === contactId),
    session: voice.currentCall,
    mic: voice.micOn,
    deafened: voice.deafened,
    sharing,
    ptt: voice.pttPressed,
    busy: voice.micBusy || operationBusy,
    connected: roomPeers.length > 0,
    mode,
    canHelp: screenStreams.has(contactId),
    controlling: controllingLink?.peer === contactId,
    networkStatus: statusText(status),
    participants: roomPeers,
    // A raised volumeRevision renders this region and the panel, which reads the volume again.
    peerVolume: (peerId) => entries().calls?.peerVolume?.(peerId) ?? 1,
    setPeerVolume: (peerId, volume) => entries().calls?.setPeerVolume?.(peerId, volume),
    onCall: () => void entries().calls?.startDirectCall?.(user),
    onEnd: () => void entries().calls?.hangUp?.(),
    onMic: () => entries().calls?.toggleMicrophone?.(),
    onDeafen: () => entries().calls?.toggleDeafen?.(),
    onShare: () => void entries().screen?.handleShareToggle?.(),
    onFile: () => {
      entries().files?.selectPeer?.(contactId);
      openFilePicker();
    },
    onFiles: (files) => entries().files?.routeFiles?.(files),
    onHelp: () => entries().control?.remoteHelp?.(contactId),
    onAdd: () => entries().calls?.openAddParticipants?.(),
    onPTT: (pressed) => entries().calls?.setPushToTalk?.(pressed),
    onError: notify,
  };
  return <DirectPanel {...props} />;
}

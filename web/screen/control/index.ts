// Remote control: the controlled side's dialog, banner, grant and input, the controlling
// side's capture on the screen panel's video and the bar's give-up button. The screen subsystem comes after it, so the
// banner comes first below the top bar.
import './control.css';
import { listenHost } from '../../core/host';
import { lazyComponent } from '../../core/lazyComponent';
import type { Subsystem } from '../../core/registry';
import { appStore } from '../../core/store';
import { remoteHelp } from './controlActions';
import { ControlBanner } from './ControlBanner';
import { controlEvents, controlFrames, forgetControlRequests, handleControlEvent, handleWindowHidden, noteControlRequest } from './controlEvents';
import { ControlRequestDialog } from './ControlRequestDialog';
import { GiveUpButton, giveUpShown } from './GiveUpButton';
import { controlSlice } from './controlSlice';
import { revokeControl } from './granting';

export const controlSubsystem: Subsystem = {
  name: 'control',
  slices: [controlSlice],
  events: controlEvents,
  frames: controlFrames,
  regions: {
    mainTop: ControlBanner,
    controlRequestDialog: { layer: 130, component: ControlRequestDialog },
    barRight: GiveUpButton,
    settingsBottom: lazyComponent(async () => (await import('./RemoteHelpRow')).RemoteHelpRow),
  },
  entries: { control: { revokeControl, noteControlRequest, remoteHelp, giveUpShown } },
  // The route loads with the peer mesh's code.
  channelRoute: async () => (await import('./controlRoute')).controlRoute(handleControlEvent),
  startUp: async () => {
    // The handler reads the current links itself, so one subscription serves the page.
    if (appStore.getState().host.shell) await listenHost('window-hidden', handleWindowHidden);
  },
  signOut: async () => {
    void revokeControl(false);
    forgetControlRequests();
  },
};

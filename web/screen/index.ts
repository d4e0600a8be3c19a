// The screen subsystem: the own share (dialog, banner, preview), the peers' screens with their
// invitations and panel, and the screen viewer.
import './screen.css';
import { lazyPart, partComponent } from '../core/lazyPart';
import type { Subsystem } from '../core/registry';
import type { AppState } from '../core/store';
import { attachScreens, handleShareToggle, screenEvents } from './shareActions';
import { screenSlice } from './screenSlice';
import { shareOf } from './sessionShare';
import { ShareButton } from './ShareButton';
import { shownScreenPeer } from './shownScreen';

export { controlSubsystem } from './control';

/** The session's side of a share, whose route the peer mesh carries: it loads with the mesh's code. */
const shareCode = lazyPart(() => import('./shareCode'));

/** The components: they show screens and shares of a voice room, and the share dialog. */
export const screenCode = lazyPart(() => import('./screenCode'));

/** Whether the screen panel shows a peer's screen, so the main area makes room for it. */
export function screenPanelShown(state: AppState): boolean {
  return shownScreenPeer(state.screen.screenStreams, state.screen.hiddenScreens, state.files.selectedPeer) !== '';
}

const needed = (state: AppState) => state.room.voiceRoomId !== '' || state.screen.shareDialogOpen;

export const screenSubsystem: Subsystem = {
  name: 'screen',
  // After calls: the hidden-screen wish reaches the new session's peer mesh. After remote
  // control: its banner comes first below the top bar.
  after: ['calls', 'control'],
  slices: [screenSlice],
  // The chosen peer is the one whose screen is shown; the panel captures the input for the peer
  // remote control controls.
  reads: ['files', 'control'],
  events: screenEvents,
  regions: {
    mainTop: partComponent(screenCode, (code) => code.ScreenRegions, needed),
    selfPreview: { layer: 10, component: partComponent(screenCode, (code) => code.SelfPreview, needed) },
    shareDialog: { layer: 20, component: partComponent(screenCode, (code) => code.ShareDialog, needed) },
    barLeft: ShareButton,
  },
  entries: {
    screen: {
      handleShareToggle,
      screenPanelShown,
      shareSurface: (session) => (session ? shareOf(session).surface() : 'unknown'),
    },
  },
  channelRoute: () => shareCode.load().then((code) => code.shareRoute),
  attachSession: attachScreens,
};

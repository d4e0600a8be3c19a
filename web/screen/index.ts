// The screen subsystem: the own share (dialog, banner, preview), the peers' screens with their
// invitations and panel, and the screen viewer.
import { lazyPart, partComponent } from '../core/lazyPart';
import type { Subsystem } from '../core/registry';
import type { AppState } from '../core/store';
import { handleShareToggle, screenEvents, tellHiddenScreens } from './shareActions';
import { screenSlice } from './screenSlice';

export { controlSubsystem } from './control';

/** The components: they show screens and shares of a voice room, and the share dialog. */
export const screenCode = lazyPart(() => import('./screenCode'));

const needed = (state: AppState) => state.voice.voiceRoomId !== '' || state.screen.shareDialogOpen;

export const screenSubsystem: Subsystem = {
  name: 'screen',
  slices: [screenSlice],
  events: screenEvents,
  regions: {
    screenRegions: partComponent(screenCode, (code) => code.ScreenRegions, needed),
    selfPreview: partComponent(screenCode, (code) => code.SelfPreview, needed),
    shareDialog: partComponent(screenCode, (code) => code.ShareDialog, needed),
  },
  entries: { screen: { handleShareToggle } },
  // Attached after the calls subsystem, so the wish reaches the new session's peer mesh.
  attachSession: tellHiddenScreens,
};

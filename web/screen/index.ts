// The screen subsystem: the own share (dialog, banner, preview), the peers' screens with their
// invitations and panel, and the screen viewer.
import type { Subsystem } from '../core/registry';
import { ScreenRegions } from './ScreenRegions';
import { SelfPreview } from './SelfPreview';
import { handleShareToggle, screenEvents, tellHiddenScreens } from './shareActions';
import { ShareDialog } from './ShareDialog';
import { screenSlice } from './screenSlice';

export { ScreenViewer } from './ScreenViewer';
export { controlSubsystem } from './control';

export const screenSubsystem: Subsystem = {
  name: 'screen',
  slices: [screenSlice],
  events: screenEvents,
  regions: { screenRegions: ScreenRegions, selfPreview: SelfPreview, shareDialog: ShareDialog },
  entries: { screen: { handleShareToggle } },
  // Attached after the calls subsystem, so the wish reaches the new session's peer mesh.
  attachSession: tellHiddenScreens,
};

// The core's own plug-in: the frame regions it fills itself and the server frames it owns.
import { ActivityRegion } from './ActivityRegion';
import { BottomControls } from './bottomBar/BottomControls';
import { coreFrames } from './dispatch';
import type { Subsystem } from './registry';
import { lazyComponent } from './lazyComponent';

export const coreSubsystem: Subsystem = {
  name: 'core',
  frames: coreFrames,
  regions: {
    activityDialog: { layer: 30, component: ActivityRegion },
    settingsView: lazyComponent(async () => (await import('./settings/SettingsPage')).SettingsPage),
    channelBar: BottomControls,
  },
};

// The core's own plug-in: the frame regions it fills itself.
import { ActivityRegion } from './ActivityRegion';
import { BottomControls } from './controls/BottomControls';
import { DirectPanelMount } from './controls/DirectPanelMount';
import type { Subsystem } from './registry';
import { SettingsPage } from './settings/SettingsPage';

export const coreSubsystem: Subsystem = {
  name: 'core',
  regions: {
    activityDialog: ActivityRegion,
    settingsPage: SettingsPage,
    directPanel: DirectPanelMount,
    bottomControls: BottomControls,
  },
};

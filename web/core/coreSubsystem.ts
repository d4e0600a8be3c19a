// The core's own plug-in: the frame regions it fills itself.
import { ActivityRegion } from './ActivityRegion';
import type { Subsystem } from './registry';

export const coreSubsystem: Subsystem = {
  name: 'core',
  regions: { activityDialog: ActivityRegion },
};

import { ActivityDialog } from './ActivityDialog';
import { entries } from './registry';
import { patchSlice, useAppState } from './store';

/** The activity list while it is open. */
export function ActivityRegion() {
  const open = useAppState((state) => state.ui.activityOpen);
  const activity = useAppState((state) => state.activity.entries);
  if (!open) return null;
  return (
    <ActivityDialog
      activity={activity}
      close={() => patchSlice('ui', { activityOpen: false })}
      clear={() => patchSlice('activity', { entries: [] })}
      openDirect={(user) => entries().calls?.openDirect?.(user)}
    />
  );
}

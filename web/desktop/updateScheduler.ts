// The update scheduler: one check at start-up, then the due test every 30 s, on "online" and
// when the user picks a schedule. It runs inside the host once the host has named its platform.
import { onWindowEvent } from '../core/windowEvents';
import { UPDATE_SCHEDULE_EVENT } from './windowEvents';
import { UPDATE_PLATFORMS, checkForUpdate } from './updateCheck';
import { isUpdateDue, lastCheck, loadUpdateSchedule } from './updateRules';
import { getUpdateState } from './updateState';

const DUE_TEST_MS = 30_000;

let startupCheckDone = false;

/** Starts the scheduler for a platform; answers the function that stops it. */
export function startUpdateScheduler(shell: boolean, platform: string): () => void {
  if (!shell || !UPDATE_PLATFORMS.includes(platform)) return () => undefined;
  if (!startupCheckDone) {
    startupCheckDone = true;
    void checkForUpdate(platform);
  }
  const dueTest = () => {
    if (isUpdateDue(loadUpdateSchedule(), lastCheck(), Date.now())) void checkForUpdate(platform);
  };
  const online = () => {
    if (getUpdateState().phase === 'error') void checkForUpdate(platform);
    else dueTest();
  };
  const timer = setInterval(dueTest, DUE_TEST_MS);
  window.addEventListener('online', online);
  const stopSchedule = onWindowEvent(UPDATE_SCHEDULE_EVENT, dueTest);
  return () => {
    clearInterval(timer);
    window.removeEventListener('online', online);
    stopSchedule();
  };
}

/** Lets a fresh page run its start-up check again; for tests. */
export function resetUpdateScheduler(): void {
  startupCheckDone = false;
}

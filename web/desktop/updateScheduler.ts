// The update scheduler: one check at start-up, then the due test every 30 s, on "online" and
// when the user picks a schedule. It runs inside the host once the host has named its platform.
import { UPDATE_SCHEDULE_EVENT, onWindowEvent } from '../core/windowEvents';
import { UPDATE_PLATFORMS, checkForUpdate } from './updateCheck';
import { LAST_CHECK_KEY, isUpdateDue, loadUpdateSchedule } from './updateRules';
import { getUpdateState } from './updateState';

const DUE_TEST_MS = 30_000;

let startupCheckDone = false;

function lastCheck(): number {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(LAST_CHECK_KEY);
  } catch {
    // Unreadable storage counts as no check yet.
  }
  // A missing or empty value is due at once; a text that is no number never is (NaN compares false).
  return stored === null || stored === '' ? 0 : Number(stored);
}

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

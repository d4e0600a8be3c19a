// The update scheduler: one check at start-up, then the due test every 30 s, on "online" and
// when the user picks a schedule. It runs inside the host once the host has named its platform.
import { checkForUpdate } from './updateCheck';
import { LAST_CHECK_KEY, isUpdateDue, loadUpdateSchedule } from './updateRules';
import { getUpdateState } from './updateState';

export const SCHEDULE_EVENT = 'quorvane-update-schedule';
const DUE_TEST_MS = 30_000;
const UPDATE_PLATFORMS = ['windows', 'linux', 'android'];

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
  window.addEventListener(SCHEDULE_EVENT, dueTest);
  return () => {
    clearInterval(timer);
    window.removeEventListener('online', online);
    window.removeEventListener(SCHEDULE_EVENT, dueTest);
  };
}

/** Lets a fresh page run its start-up check again; for tests. */
export function resetUpdateScheduler(): void {
  startupCheckDone = false;
}

// The page-wide fullscreen view. Viewers may be fullscreen together (the panel and the own
// preview, reached by keyboard), so one count decides: the first entry saves the body's
// overflow and makes the window fullscreen, the last exit restores both.
import { invokeHost } from '../core/host';

export const FULLSCREEN_EXIT_EVENT = 'quorvane-fullscreen-exit';

let holders = 0;
let savedOverflow = '';

function tellHost(mobile: boolean, shell: boolean, active: boolean): void {
  if (!shell) return;
  invokeHost(mobile ? 'android_screen_fullscreen' : 'desktop_screen_fullscreen', { active }).catch(() => undefined);
}

/**
 * Holds the fullscreen view for one viewer until the answered release; `exit` runs on
 * "Escape" and on the host's exit event.
 */
export function holdFullscreen(mobile: boolean, shell: boolean, exit: () => void): () => void {
  if (holders++ === 0) {
    savedOverflow = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    tellHost(mobile, shell, true);
  }
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    exit();
  };
  window.addEventListener(FULLSCREEN_EXIT_EVENT, exit);
  window.addEventListener('keydown', onKey);
  let held = true;
  return () => {
    if (!held) return;
    held = false;
    window.removeEventListener(FULLSCREEN_EXIT_EVENT, exit);
    window.removeEventListener('keydown', onKey);
    if (--holders > 0) return;
    document.body.style.overflow = savedOverflow;
    tellHost(mobile, shell, false);
  };
}

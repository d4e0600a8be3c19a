// Where the page runs: inside the desktop host or a plain browser, and on which system.
import { inShell } from './host';

/** The one Android check: the user agent names Android. */
export function isAndroidAgent(userAgent: string = navigator.userAgent): boolean {
  return userAgent.toLowerCase().includes('android');
}

/** The user agent names Windows: the texts then name it as the user's system. */
export function isWindowsAgent(userAgent: string = navigator.userAgent): boolean {
  return /windows/i.test(userAgent);
}

/** The platform before the host answers: "web" outside the host. */
export function initialPlatform(): string {
  if (!inShell) return 'web';
  return isAndroidAgent() ? 'android' : 'unknown';
}

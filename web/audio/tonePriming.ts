// The tone context may only start after a user action in a plain browser, so the first press
// anywhere in the page makes and resumes it before any call needs a tone.
import { primeTones } from './tones';

/** Installs the one-time listener; answers its removal. */
export function installTonePriming(): () => void {
  const prime = () => primeTones();
  document.addEventListener('pointerdown', prime, { once: true });
  return () => document.removeEventListener('pointerdown', prime);
}

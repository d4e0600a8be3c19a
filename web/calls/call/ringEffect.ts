// The ring of a shown offer and the ringback of the own ringing call.
import { invokeHost } from '../../core/host';
import { playTone } from '../../audio';

const stopHostRing = () => void invokeHost('incoming_ring', { active: false }).catch(() => undefined);

/**
 * Starts the sound for these inputs and answers its stop. Inside the shell the host rings an
 * offer; its "no" or a failure falls back to the page's ring. The ring wins over the ringback.
 */
export function ringEffect(offerShown: boolean, callState: string | undefined, shell: boolean): () => void {
  if (offerShown) {
    if (!shell) return playTone(true);
    let stopped = false;
    let stopTone: (() => void) | null = null;
    const pageRing = () => {
      if (!stopped) stopTone = playTone(true);
    };
    invokeHost('incoming_ring', { active: true }).then((answer) => {
      // The start overtook the stop: stop the host's ring once more.
      if (stopped) stopHostRing();
      else if (answer !== true) pageRing();
    }, pageRing);
    return () => {
      stopped = true;
      stopTone?.();
      stopHostRing();
    };
  }
  if (callState === 'ringing') return playTone(false);
  return () => undefined;
}

// An Android host plays the voices itself: it learns the chosen output and whether a voice room
// is joined, at every change of either.
import { notify } from '../core/activity';
import { errorText } from '../core/api';
import { invokeHost } from '../core/host';
import { keepBinding } from '../core/storeBinding';

/** Keeps the host told for the rest of the page; answers the function that stops it. */
export function bindAndroidOutput(): () => void {
  return keepBinding(
    (state): [boolean, string, string] => [state.host.platform === 'android', state.room.voiceRoomId, state.audio.settings.outputId],
    (android, voiceRoomId, outputId) => {
      if (android) {
        const deviceId = outputId.startsWith('android:') ? outputId : '';
        invokeHost('android_set_output', { deviceId, active: voiceRoomId !== '' }).catch((failure: unknown) => notify(errorText(failure)));
      }
      return () => undefined;
    },
  );
}

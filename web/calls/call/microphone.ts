// The microphone and sound toggles of a voice connection.
import { notify } from '../../core/activity';
import { errorText } from '../../core/api';
import { invokeHost } from '../../core/host';
import { appStore, patchSlice } from '../../core/store';
import { mediaOf } from '../media';

const state = () => appStore.getState();

export const onAndroid = (): boolean => state().host.platform === 'android';

// Guards the toggle at once; the state item only disables the buttons after the next render.
let micBusyRef = false;

/** Switches the own microphone on or off; a press while a toggle runs is dropped. */
export async function handleMicToggle(): Promise<void> {
  const session = state().link.session;
  if (micBusyRef || state().voice.deafened || !session || session.roomId === '') return;
  micBusyRef = true;
  patchSlice('voice', { micBusy: true });
  const roomId = session.roomId;
  const media = mediaOf(session);
  try {
    if (onAndroid() && !media?.mic) await invokeHost('android_prepare');
    // The permission prompt may have outlasted the session or its room.
    if (state().link.session !== session || session.roomId !== roomId) return;
    const on = await media?.toggleMic();
    if (onAndroid()) await invokeHost('android_voice', { active: on === true || state().voice.currentCall?.state === 'active' });
    patchSlice('voice', { micOn: (media?.mic ?? null) !== null });
  } catch (failure) {
    media?.stopMicrophone();
    patchSlice('voice', { micOn: false });
    if (onAndroid()) patchSlice('calls', { androidMicDialog: true });
    notify(`Микрофон: ${errorText(failure)}`);
  } finally {
    micBusyRef = false;
    patchSlice('voice', { micBusy: false });
  }
}

/** Mutes or unmutes every received voice; deafening also stops the microphone. */
export function handleDeafenToggle(): void {
  const deafened = !state().voice.deafened;
  const media = mediaOf(state().link.session);
  patchSlice('voice', { deafened });
  media?.setDeafened(deafened);
  if (deafened) {
    media?.stopMicrophone();
    patchSlice('voice', { micOn: false });
  }
}

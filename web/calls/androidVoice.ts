// An Android host learns whether voice is active: the microphone is on or a call is active.
import { notify } from '../core/activity';
import { errorText } from '../core/api';
import { invokeHost } from '../core/host';
import { keepBinding } from '../core/storeBinding';

function report(isAndroid: boolean, micOn: boolean, callState: string | undefined): () => void {
  if (isAndroid) invokeHost('android_voice', { active: micOn || callState === 'active' }).catch((failure: unknown) => notify(errorText(failure)));
  return () => undefined;
}

/** Tells the host at once and at every change of the platform, the microphone or the call's state. */
export function reportAndroidVoice(): () => void {
  return keepBinding(
    (state): [boolean, boolean, string | undefined] => [state.host.platform === 'android', state.voice.micOn, state.voice.currentCall?.state],
    report,
  );
}

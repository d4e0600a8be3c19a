// Puts an edited audio record in force: host output, the session, storage, the page's copy and
// the push-to-talk state, in that order.
import type { AudioSettings } from './audioSettings';
import { invokeHost } from '../core/host';
import { entries } from '../core/registry';
import { appStore, patchSlice } from '../core/store';
import { storeAudioSettings } from './storedSettings';

export const BLANK_KEY_TEXT = 'Укажите клавишу Push-to-Talk';

function sameRecord(a: AudioSettings, b: AudioSettings): boolean {
  const left = a as unknown as Record<string, unknown>;
  const right = b as unknown as Record<string, unknown>;
  const keys = new Set([...Object.keys(left), ...Object.keys(right)]);
  return [...keys].every((key) => Object.is(left[key], right[key]));
}

export async function applyAudioSettings(settings: AudioSettings): Promise<void> {
  if (settings.pttKey.trim() === '') throw new Error(BLANK_KEY_TEXT);
  if (appStore.getState().host.platform === 'android') {
    const { outputId } = settings;
    await invokeHost('android_set_output', {
      deviceId: outputId.startsWith('android:') ? outputId : '',
      active: appStore.getState().room.voiceRoomId !== '',
    });
  }
  // Once the session holds the new record its gate runs the new mode, so a later failure must
  // not leave the page on the old one (a switch to "ptt" would keep a closed gate with no key).
  let failure: { error: unknown } | null = null;
  // Without the peer mesh there is nothing to reconfigure.
  const media = entries().media?.mediaOf?.(appStore.getState().link.session);
  if (media) {
    try {
      await media.configureAudio(settings);
    } catch (error) {
      if (!sameRecord(media.audioSettings(), settings)) throw error;
      failure = { error };
    }
  }
  try {
    storeAudioSettings(settings);
  } catch (error) {
    failure ??= { error };
  }
  patchSlice('audio', { settings });
  entries().calls?.setPushToTalk?.(false);
  if (failure) throw failure.error;
}

import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultAudioSettings } from './audioSettings';
import { appStore, patchSlice, resetStore } from '../core/store';
import { installHost } from '../testing/hostBridge';
import { registerSubsystem } from '../core/registry';
import { audio } from './index';
import { AUDIO_KEY } from './storedSettings';
import { FakeContext, installFakeAudio } from '../testing/webAudio';

afterEach(() => vi.unstubAllGlobals());

describe('the audio subsystem at start-up', () => {
  it('loads the stored record into the page, tells an Android host its output and primes the tones on the first press only', async () => {
    installFakeAudio();
    resetStore();
    const host = installHost();
    patchSlice('host', { platform: 'android' });
    localStorage.setItem(AUDIO_KEY, '{"mode":"vad","thresholdDb":-30}');
    const resume = vi.spyOn(FakeContext.prototype, 'resume');
    // Plugged in for the rest of the page, as the page does: its bindings read its slice.
    registerSubsystem(audio);
    await audio.startUp!();
    expect(appStore.getState().audio.settings).toEqual({ ...defaultAudioSettings(), mode: 'vad', thresholdDb: -30 });
    expect(host.named('android_set_output').map(({ args }) => args)).toEqual([{ deviceId: '', active: false }]);
    host.remove();
    expect(FakeContext.made).toHaveLength(0);
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect([FakeContext.made.length, resume.mock.calls.length]).toEqual([1, 1]);
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultAudioSettings } from '../core/audioSettings';
import { appStore, resetStore } from '../core/store';
import { audio } from './index';
import { AUDIO_KEY } from './storedSettings';
import { FakeContext, installFakeAudio } from '../testing/webAudio';

afterEach(() => vi.unstubAllGlobals());

describe('the audio subsystem at start-up', () => {
  it('loads the stored record into the page and primes the tones on the first press only', async () => {
    installFakeAudio();
    resetStore();
    localStorage.setItem(AUDIO_KEY, '{"mode":"vad","thresholdDb":-30}');
    const resume = vi.spyOn(FakeContext.prototype, 'resume');
    await audio.startUp!();
    expect(appStore.getState().settings.audio).toEqual({ ...defaultAudioSettings(), mode: 'vad', thresholdDb: -30 });
    expect(FakeContext.made).toHaveLength(0);
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect([FakeContext.made.length, resume.mock.calls.length]).toEqual([1, 1]);
  });
});

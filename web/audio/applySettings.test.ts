import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultAudioSettings, type AudioSettings } from './audioSettings';
import { appStore, patchSlice, resetStore } from '../core/store';
import { applyAudioSettings, BLANK_KEY_TEXT } from './applySettings';
import { AUDIO_KEY } from './storedSettings';
import { installHost } from '../testing/hostBridge';
import { plugAudioSettings, plugOwnVoice, standInSession as asPageSession } from '../testing/store';

/** A session whose configureAudio takes the record over, then fails as told. */
function standInSession(failure?: { error: Error; afterTakeOver: boolean }) {
  let copy: AudioSettings = defaultAudioSettings();
  const session = {
    configureAudio: vi.fn(async (settings: AudioSettings) => {
      if (failure && !failure.afterTakeOver) throw failure.error;
      copy = settings;
      if (failure) throw failure.error;
    }),
    audioSettings: () => copy,
    pushToTalk: vi.fn(),
  };
  patchSlice('link', { session: asPageSession(session) });
  return session;
}

const stored = () => localStorage.getItem(AUDIO_KEY);
const inForce = () => appStore.getState().audio.settings;
const vad: AudioSettings = { ...defaultAudioSettings(), mode: 'vad', thresholdDb: -30 };

let bridge: ReturnType<typeof installHost> | null = null;
// Push-to-talk is the calls subsystem's own voice.
let unplug: (() => void)[];

beforeEach(() => {
  localStorage.clear();
  unplug = [plugOwnVoice(), plugAudioSettings()];
  resetStore();
  patchSlice('voice', { pttPressed: true });
});

afterEach(() => {
  for (const step of unplug) step();
  bridge?.remove();
  bridge = null;
  vi.restoreAllMocks();
});

describe('applyAudioSettings', () => {
  it.each(['open', 'vad', 'ptt'])('a blank key in mode %s stores nothing and reaches no session', async (mode) => {
    const session = standInSession();
    const before = inForce();
    await expect(applyAudioSettings({ ...defaultAudioSettings(), mode, pttKey: '   ' })).rejects.toThrow(BLANK_KEY_TEXT);
    expect(session.configureAudio).not.toHaveBeenCalled();
    expect([stored(), inForce(), appStore.getState().voice.pttPressed]).toEqual([null, before, true]);
  });

  it('puts the record in force, stores it as handed over and releases push-to-talk', async () => {
    const session = standInSession();
    const record = { ...vad, pttKey: ' F8', avatarHue: 7 } as AudioSettings;
    await applyAudioSettings(record);
    expect(session.configureAudio).toHaveBeenCalledWith(record);
    expect(JSON.parse(stored()!)).toEqual({ ...vad, pttKey: ' F8', avatarHue: 7 });
    expect(inForce()).toBe(record);
    expect(appStore.getState().voice.pttPressed).toBe(false);
    expect(session.pushToTalk).toHaveBeenCalledWith(false);
  });

  it('without a session stores the record and puts it in force', async () => {
    await applyAudioSettings(vad);
    expect([JSON.parse(stored()!), inForce(), appStore.getState().voice.pttPressed]).toEqual([vad, vad, false]);
  });

  it('a session that fails before taking the record leaves everything as it was', async () => {
    const error = new Error('Сеанс изменился во время выбора микрофона');
    const session = standInSession({ error, afterTakeOver: false });
    const before = inForce();
    await expect(applyAudioSettings(vad)).rejects.toBe(error);
    expect([stored(), inForce(), appStore.getState().voice.pttPressed]).toEqual([null, before, true]);
    expect(session.pushToTalk).not.toHaveBeenCalled();
  });

  // The session's gate already runs the new mode: the page follows it, then reports.
  it('a session that fails after taking the record still stores it and puts it in force', async () => {
    const error = new Error('NotFoundError: Requested device not found');
    const session = standInSession({ error, afterTakeOver: true });
    const ptt = { ...defaultAudioSettings(), mode: 'ptt', outputId: 'gone' };
    await expect(applyAudioSettings(ptt)).rejects.toBe(error);
    expect([JSON.parse(stored()!), inForce(), appStore.getState().voice.pttPressed]).toEqual([ptt, ptt, false]);
    expect(session.pushToTalk).toHaveBeenCalledWith(false);
  });

  it('storage that cannot be written fails the apply after the record is in force', async () => {
    standInSession();
    const error = new DOMException('full', 'QuotaExceededError');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => { throw error; });
    await expect(applyAudioSettings(vad)).rejects.toBe(error);
    expect([inForce(), appStore.getState().voice.pttPressed]).toEqual([vad, false]);
  });

  it.each([
    ['an Android output', 'android:speaker', true, 'android:speaker'],
    ['a platform output', 'default-id', false, ''],
  ])('on Android routes %s through the host first', async (_name, outputId, inRoom, deviceId) => {
    bridge = installHost();
    patchSlice('host', { platform: 'android' });
    if (inRoom) patchSlice('room', { voiceRoomId: 'v1' });
    const session = standInSession();
    session.configureAudio.mockImplementation(async () => {
      expect(bridge!.named('android_set_output')).toHaveLength(1);
    });
    await applyAudioSettings({ ...defaultAudioSettings(), outputId });
    expect(bridge.named('android_set_output')[0]!.args).toEqual({ deviceId, active: inRoom });
    expect(session.configureAudio).toHaveBeenCalled();
  });

  it('on Android a host rejection fails with its text and stores nothing', async () => {
    bridge = installHost({ android_set_output: () => { throw 'Нет устройства'; } });
    patchSlice('host', { platform: 'android' });
    const session = standInSession();
    await expect(applyAudioSettings(vad)).rejects.toBe('Нет устройства');
    expect([stored(), session.configureAudio.mock.calls.length]).toEqual([null, 0]);
  });
});

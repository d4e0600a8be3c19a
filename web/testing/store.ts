// Test helpers over the page's store: entries that record their calls, the calls subsystem's own
// voice, the files' chosen recipient and the audio settings in force alone, and a watch on one
// part of the state that keeps every value it took.
import { vi } from 'vitest';
import type { Entries } from '../core/entries';
import * as registryModule from '../core/registry';
import * as storeModule from '../core/store';
import type { AppState } from '../core/store';
import { audioSlice } from '../audio/audioSettings';
import { filesSlice, selectPeer } from '../calls/files/filesSlice';
import { attachMedia, mediaOf } from '../calls/media';
import { voiceEntries, voiceEvents, voiceSlice } from '../calls/voiceSlice';
import { fakeSession, type FakeParts, type FakeSession } from './session';
import type { ScreenShare } from '../screen/screenShare';
import { shareOf } from '../screen/sessionShare';

/** The entries the flows call; the media accessor stays the real one. */
export type MockEntries = Entries;

export function mockEntries(): MockEntries {
  return {
    calls: {
      hasPendingEnds: vi.fn(() => false),
      flushPendingEnds: vi.fn(async () => undefined),
      reconcileActiveCall: vi.fn(async () => undefined),
      hasCurrentCall: vi.fn(() => false),
      callSession: vi.fn(() => null),
      askRoomSwitch: vi.fn(),
      toggleMicrophone: vi.fn(),
      toggleDeafen: vi.fn(),
      openDirect: vi.fn(),
      startDirectCall: vi.fn(async () => undefined),
      hangUp: vi.fn(async () => undefined),
      openAddParticipants: vi.fn(),
      setPushToTalk: vi.fn(),
      pushToTalkShown: vi.fn(() => false),
      peerVolume: vi.fn(() => 1),
      setPeerVolume: vi.fn(),
    },
    communities: { openServerMenu: vi.fn(), openCreateDialog: vi.fn() },
    control: {
      revokeControl: vi.fn(async () => undefined), noteControlRequest: vi.fn(),
      remoteHelp: vi.fn(), giveUpShown: vi.fn(() => false),
    },
    files: { selectPeer: vi.fn(), routeFiles: vi.fn(), offerFile: vi.fn() },
    screen: { handleShareToggle: vi.fn(async () => undefined), screenPanelShown: vi.fn(() => false), shareSurface: vi.fn(() => 'unknown') },
    media: { mediaOf },
  };
}

/**
 * Fills every entry with a recording mock. Tests that reload modules hand in the registry
 * they loaded, so the mocks land where the code under test looks.
 */
export function plugMockEntries(registry: typeof registryModule = registryModule): { entries: MockEntries; unplug: () => void } {
  const entries = mockEntries();
  const unplug = registry.registerSubsystem({ name: 'test-entries', entries });
  return { entries, unplug };
}

/**
 * Plugs in the calls subsystem's own voice alone: its slice, its handler of a gone voice room and
 * its entries (over recording ones plugged before), for tests of other parts that read or reset
 * the microphone, the sound, the current call or the switch's target.
 */
export function plugOwnVoice(registry: typeof registryModule = registryModule): () => void {
  return registry.registerSubsystem({ name: 'own-voice', slices: [voiceSlice], events: voiceEvents, entries: { calls: voiceEntries } });
}

/**
 * Plugs in the files' chosen recipient alone: its slice and the entry that sets it (over recording
 * ones plugged before), for tests of other parts that read or choose it.
 */
export function plugFileRecipient(registry: typeof registryModule = registryModule): () => void {
  return registry.registerSubsystem({ name: 'file-recipient', slices: [filesSlice], entries: { files: { selectPeer } } });
}

/** Plugs in the audio settings in force alone (the audio subsystem's slice), for tests of parts that read them. */
export function plugAudioSettings(registry: typeof registryModule = registryModule): () => void {
  return registry.registerSubsystem({ name: 'audio-settings', slices: [audioSlice] });
}

/** Every value the selected part of the state takes after this call, in order. */
export function watchState<T>(selector: (state: AppState) => T, store: typeof storeModule = storeModule): { values: T[]; stop: () => void } {
  const values: T[] = [];
  let last = selector(store.appStore.getState());
  const stop = store.appStore.subscribe(() => {
    const next = selector(store.appStore.getState());
    if (Object.is(next, last)) return;
    last = next;
    values.push(next);
  });
  return { values, stop };
}

/** Every value the selected state takes for the rest of a test; the watch's stop goes to `cleanups`. */
export function watchFor<T>(cleanups: (() => void)[], selector: (state: AppState) => T): T[] {
  const watched = watchState(selector);
  cleanups.push(watched.stop);
  return watched.values;
}

/**
 * A stand-in session that is its own media, so `mediaOf` (and the `media` entry) finds the media
 * steps it records on itself.
 */
export function ownMedia<T extends object = object>(parts: FakeParts<T> = {} as FakeParts<T>): FakeSession<T> {
  const session = fakeSession(parts);
  attachMedia(session, session);
  return session;
}

let mediaEntries = 0;

/**
 * A stand-in for the page's session that is its own media, with the `media` entry registered
 * when no subsystem of the test fills it.
 */
export function standInSession<T extends object = object>(parts: FakeParts<T> = {} as FakeParts<T>): FakeSession<T> {
  if (!registryModule.entries().media?.mediaOf) {
    mediaEntries += 1;
    registryModule.registerSubsystem({ name: `test-media-${mediaEntries}`, entries: { media: { mediaOf } } });
  }
  return ownMedia(parts);
}

/**
 * Puts a stand-in for the share the session's mesh makes on a stand-in session, whose media runs
 * the share's steps at once, as a made mesh does. Answers the stand-in.
 */
export function standInShare<T extends object>(session: FakeSession, share: T): T {
  shareOf(session).share = share as unknown as ScreenShare;
  return share;
}

// A session's share from the session's start, with the calls and screen subsystems plugged in as
// the page plugs them: the peer mesh is made on the fake connections, and the share with it.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Bootstrap } from '../core/protocol';
import { entries, registerSubsystem, sessionAttachers } from '../core/registry';
import { RealtimeSession } from '../core/session';
import { appStore, patchSlice, resetStore } from '../core/store';
import { calls } from '../calls';
import { FakeStream, FakeTrack } from '../testing/media';
import { installFakeRtc, type FakePeerConnection } from '../testing/rtc';
import { plugAudioSettings } from '../testing/store';
import { controlSubsystem, screenSubsystem } from '.';
import { shareOf } from './sessionShare';
import { SHARE_START_STALE } from './screenShare';
import { SHARE_FAILED_PREFIX, startScreenShare } from './shareActions';

vi.mock('../audio', () => import('../testing/audioSubsystem'));

const BOB = 'bbbbbbbb-0000-4000-8000-000000000002';
const bootstrap: Bootstrap = {
  user: { id: 'mmmmmmmm-own', username: 'ann' }, iceServers: [], contacts: [], rooms: [], communities: [], calls: [],
};

let undo: (() => void)[];
let session: RealtimeSession;

beforeEach(() => {
  resetStore();
  localStorage.clear();
  // The session's media starts with the audio settings in force, the audio subsystem's.
  undo = [
    installFakeRtc(), plugAudioSettings(), registerSubsystem(calls), registerSubsystem(controlSubsystem), registerSubsystem(screenSubsystem),
  ];
  session = new RealtimeSession('http://s', 't', bootstrap, () => undefined, () => undefined);
  session.roomId = 'v1';
  session.members = new Set([BOB]);
  for (const attach of sessionAttachers()) attach(session);
  patchSlice('link', { session });
  patchSlice('room', { voiceRoomId: 'v1' });
});

afterEach(() => {
  session.close();
  for (const step of undo.reverse()) step();
});

const media = () => entries().media!.mediaOf!(session)!;
const made = { timeout: 60_000 };

describe('before the peer mesh is made', () => {
  it('a wish not to watch takes the screen away at once, and the share the mesh makes later greets with it', async () => {
    patchSlice('screen', { screenStreams: new Map([[BOB, new FakeStream() as unknown as MediaStream]]) });
    shareOf(session).setScreenWatching(BOB, false);
    expect(appStore.getState().screen.screenStreams).toEqual(new Map());
    expect(shareOf(session).share).toBeNull();
    media().ensurePeer(BOB, true);
    await vi.waitFor(() => expect(media().peers.get(BOB)).toBeDefined(), made);
    const channel = (media().peers.get(BOB)!.pc as unknown as FakePeerConnection).channels[0]!;
    channel.open();
    expect(channel.sentMessages()).toEqual([{ kind: 'screen.available', available: false }, { kind: 'screen.watch', active: false }]);
  });

  it.each<[string, () => void, boolean]>([
    ['a start makes the mesh and shares on it', () => undefined, true],
    ['a stop asked while the mesh loads makes the start stale', () => shareOf(session).stopShare(), false],
  ])('%s', async (_name, meanwhile, shared) => {
    const capture = new FakeTrack('video');
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true, value: { getDisplayMedia: vi.fn(async () => new FakeStream([capture])) },
    });
    const start = startScreenShare();
    meanwhile();
    await start;
    Reflect.deleteProperty(navigator, 'mediaDevices');
    expect([appStore.getState().screen.sharing, shareOf(session).share?.track ?? null, capture.stopped])
      .toEqual(shared ? [true, capture, 0] : [false, null, 1]);
    expect(appStore.getState().notice.toast).toBe(shared ? '' : `${SHARE_FAILED_PREFIX}${SHARE_START_STALE}`);
  });
});

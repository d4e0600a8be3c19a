import { beforeEach, describe, expect, it } from 'vitest';
import { errorText } from '../core/api';
import { defaultAudioSettings, type AudioSettings } from '../core/audioSettings';
import type { Bootstrap } from '../core/protocol';
import { CHANNEL_NOT_OPEN, RealtimeSession, volumesKey, type SessionMedia } from '../core/session';
import type { SessionEvent } from '../core/sessionEvents';
import { DeferredMesh, type MeshFactory } from './deferredMesh';
import type { ScreenWishes } from '../screen';

const BOB = 'bbbbbbbb-0000-4000-8000-000000000002';

/** A mesh that notes every call made on it, in order; the methods named in `throwing` throw. */
function recordingMesh(calls: string[], throwing: Set<string>): SessionMedia {
  return new Proxy({} as SessionMedia, {
    get: (_target, name: string) => (...args: unknown[]) => {
      if (throwing.has(name)) throw new Error(`no ${name}`);
      calls.push(`${name}(${args.map((arg) => JSON.stringify(arg)).join(',')})`);
      return name === 'toggleMic' ? Promise.resolve(true) : undefined;
    },
  });
}

interface Made { settings: AudioSettings; wishes: ScreenWishes }

function setUp() {
  const events: SessionEvent[] = [];
  const bootstrap: Bootstrap = { user: { id: 'own', username: 'ann' }, iceServers: [], contacts: [], rooms: [], communities: [], calls: [] };
  const session = new RealtimeSession('http://s', 't', bootstrap, (event) => events.push(event));
  session.roomId = 'v1';
  session.members = new Set([BOB]);
  const calls: string[] = [];
  const made: Made[] = [];
  const throwing = new Set<string>();
  let loads = 0;
  let release: (factory: MeshFactory) => void = () => undefined;
  let refuse: (failure: Error) => void = () => undefined;
  const settings = defaultAudioSettings();
  const deferred = new DeferredMesh(session, settings, () => {
    loads += 1;
    return new Promise<MeshFactory>((resolve, reject) => { release = resolve; refuse = reject; });
  });
  session.media = deferred;
  const factory: MeshFactory = (_session, meshSettings, wishes) => {
    made.push({ settings: meshSettings, wishes });
    return recordingMesh(calls, throwing);
  };
  const settle = async () => { for (let turn = 0; turn < 10; turn++) await Promise.resolve(); };
  return {
    session, deferred, events, calls, made, throwing, settings, settle,
    loads: () => loads,
    release: async () => { release(factory); await settle(); },
    refuse: async (failure: Error) => { refuse(failure); await settle(); },
  };
}

let t: ReturnType<typeof setUp>;
beforeEach(() => {
  localStorage.clear();
  t = setUp();
});

describe('before the mesh is needed', () => {
  it.each([
    ['dropPeer', () => t.session.dropPeer(BOB)],
    ['stopMicrophone', () => t.session.stopMicrophone()],
    ['stopShare', () => t.session.stopShare()],
    ['setDeafened', () => t.session.setDeafened(true)],
    ['refreshIceServers', () => t.session.refreshIceServers([{ urls: 'stun:x' }])],
    ['pushToTalk', () => t.session.pushToTalk(true)],
    ['configureAudio', () => void t.session.configureAudio(defaultAudioSettings())],
    ['setPeerVolume', () => t.session.setPeerVolume(BOB, 0.5)],
    ['setScreenWatching', () => t.session.setScreenWatching(BOB, false)],
    ['a signal from someone outside the room', () => void t.session.handleSignal('stranger', {})],
  ])('%s loads nothing', async (_name, act) => {
    act();
    await t.settle();
    expect(t.loads()).toBe(0);
  });

  it('answers as a session without peers, microphone or share', () => {
    expect(t.session.microphoneLevel()).toBeNull();
    expect(t.session.getShareSurface()).toBe('unknown');
    expect(() => t.session.channel(BOB)).toThrow(CHANNEL_NOT_OPEN);
    expect(() => t.session.sendData(BOB, { kind: 'x' })).toThrow(CHANNEL_NOT_OPEN);
  });

  it('keeps volumes, audio settings and screen wishes, and hands the latter two to the mesh', async () => {
    t.session.setPeerVolume(BOB, 2);
    expect(t.session.peerVolume(BOB)).toBe(1);
    expect(JSON.parse(localStorage.getItem(volumesKey('own'))!)).toEqual({ [BOB]: 1 });
    const next = { ...defaultAudioSettings(), outputId: 'speakers' };
    await t.session.configureAudio(next);
    expect(t.session.audioSettings()).toBe(next);
    t.session.setScreenWatching(BOB, false);
    expect(t.events).toContainEqual({ type: 'screen', peerId: BOB, stream: null });
    t.session.ensurePeer(BOB, true);
    await t.release();
    expect(t.made).toEqual([{ settings: next, wishes: new Map([[BOB, false]]) }]);
  });
});

describe('the first peer, microphone or share', () => {
  it.each([
    ['ensurePeer', () => t.session.ensurePeer(BOB, true), `ensurePeer("${BOB}",true)`],
    ['a member\'s signal', () => void t.session.handleSignal(BOB, { sdp: 1 }), `handleSignal("${BOB}",{"sdp":1})`],
    ['toggleMic', () => void t.session.toggleMic(), 'toggleMic()'],
    ['startShare', () => void t.session.startShare(), 'startShare('],
  ])('%s loads the mesh once and runs on it', async (_name, act, call) => {
    act();
    act();
    expect(t.loads()).toBe(1);
    expect(t.made).toEqual([]);
    await t.release();
    expect(t.made).toHaveLength(1);
    expect(t.calls).toHaveLength(2);
    expect(t.calls[0]!.startsWith(call)).toBe(true);
  });

  it('what is asked while the code loads runs on the mesh in the order asked, then straight on it', async () => {
    t.session.ensurePeer(BOB, true);
    t.session.setDeafened(true);
    const next = { ...defaultAudioSettings(), inputId: 'mic-2' };
    void t.session.configureAudio(next);
    t.session.dropPeer(BOB);
    t.session.stopShare();
    await t.release();
    expect(t.made[0]!.settings).toBe(t.settings);
    expect(t.calls).toEqual([
      `ensurePeer("${BOB}",true)`, 'setDeafened(true)', `configureAudio(${JSON.stringify(next)})`,
      `dropPeer("${BOB}")`, 'stopShare()',
    ]);
    t.session.pushToTalk(true);
    expect(t.calls.at(-1)).toBe('pushToTalk(true)');
  });

  it('answers the mesh\'s result to the caller', async () => {
    const answer = t.session.toggleMic();
    await t.release();
    await expect(answer).resolves.toBe(true);
  });

  it.each([
    ['left the room', () => t.session.leaveRoom()],
    ['closed', () => t.session.close()],
    ['joined another room', () => t.session.joinRoom('v2')],
  ])('a peer asked for before the session %s is not made', async (_name, change) => {
    t.session.ensurePeer(BOB, true);
    void t.session.handleSignal(BOB, {});
    change();
    await t.release();
    expect(t.calls.filter((call) => call.startsWith('ensurePeer') || call.startsWith('handleSignal'))).toEqual([]);
  });
});

describe('a failed load', () => {
  it('a job that throws on the new mesh is reported, and the jobs after it still run', async () => {
    t.session.ensurePeer(BOB, true);
    t.session.stopShare();
    t.throwing.add('ensurePeer');
    await t.release();
    expect(t.calls).toEqual(['stopShare()']);
    expect(t.events).toContainEqual({ type: 'error', message: errorText(new Error('no ensurePeer')) });
    t.session.pushToTalk(true);
    expect(t.calls).toEqual(['stopShare()', 'pushToTalk(true)']);
  });


  it('fails what waits for an answer, reports once, and is tried again with the next need', async () => {
    const answer = t.session.toggleMic();
    t.session.ensurePeer(BOB, true);
    await t.refuse(new Error('chunk missing'));
    await expect(answer).rejects.toThrow('chunk missing');
    expect(t.events.filter((event) => event.type === 'error')).toEqual([{ type: 'error', message: errorText(new Error('chunk missing')) }]);
    t.session.ensurePeer(BOB, true);
    expect(t.loads()).toBe(2);
    await t.release();
    expect(t.calls).toEqual([`ensurePeer("${BOB}",true)`]);
  });
});

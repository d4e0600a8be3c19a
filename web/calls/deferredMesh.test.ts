import { beforeEach, describe, expect, it } from 'vitest';
import { errorText } from '../core/api';
import { defaultAudioSettings, type AudioSettings } from '../audio';
import type { Bootstrap } from '../core/protocol';
import { CHANNEL_NOT_OPEN } from '../core/channelRoute';
import { RealtimeSession } from '../core/session';
import type { SessionEvent } from '../core/sessionEvents';
import { DeferredMesh, type MeshFactory } from './deferredMesh';
import { attachMedia, type MediaKeep, type MediaSession } from './media';
import { volumesKey } from './peerVolumes';

const BOB = 'bbbbbbbb-0000-4000-8000-000000000002';

/** A mesh that notes every call made on it, in order; the methods named in `throwing` throw. */
function recordingMesh(calls: string[], throwing: Set<string>): MediaSession {
  return new Proxy({} as MediaSession, {
    get: (_target, name: string) => (...args: unknown[]) => {
      if (throwing.has(name)) throw new Error(`no ${name}`);
      calls.push(`${name}(${args.map((arg) => JSON.stringify(arg)).join(',')})`);
      return name === 'toggleMic' ? Promise.resolve(true) : undefined;
    },
  });
}

interface Made { settings: AudioSettings; keep: MediaKeep }

function setUp() {
  const events: SessionEvent[] = [];
  const bootstrap: Bootstrap = {
    user: { id: 'own', username: 'ann' }, iceServers: [{ urls: 'stun:first' }], contacts: [], rooms: [], communities: [], calls: [],
  };
  const session = new RealtimeSession('http://s', 't', bootstrap, (event) => events.push(event), () => undefined);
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
  attachMedia(session, deferred);
  const factory: MeshFactory = (_session, meshSettings, keep) => {
    made.push({ settings: meshSettings, keep });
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
    ['dropPeer', () => t.deferred.dropPeer(BOB)],
    ['stopMicrophone', () => t.deferred.stopMicrophone()],
    ['a step another owner asks without making the mesh', () => void t.deferred.onMesh(() => t.calls.push('step()'), false)],
    ['setDeafened', () => t.deferred.setDeafened(true)],
    ['refreshIceServers', () => t.deferred.refreshIceServers([{ urls: 'stun:x' }])],
    ['pushToTalk', () => t.deferred.pushToTalk(true)],
    ['configureAudio', () => void t.deferred.configureAudio(defaultAudioSettings())],
    ['setPeerVolume', () => t.deferred.setPeerVolume(BOB, 0.5)],
    ['a signal from someone outside the room', () => void t.deferred.handleSignal('stranger', {})],
    ['dropPeers', () => t.deferred.dropPeers()],
    ['close', () => t.deferred.close()],
  ])('%s loads nothing', async (_name, act) => {
    act();
    await t.settle();
    expect(t.loads()).toBe(0);
  });

  it('answers as a session without peers or microphone', async () => {
    expect([t.deferred.mic, t.deferred.peers.size]).toEqual([null, 0]);
    await expect(t.deferred.roundTrips()).resolves.toEqual({});
    expect(t.loads()).toBe(0);
    expect(t.deferred.microphoneLevel()).toBeNull();
    expect(() => t.deferred.channel(BOB)).toThrow(CHANNEL_NOT_OPEN);
    expect(() => t.deferred.sendData(BOB, { kind: 'control.request' })).toThrow(CHANNEL_NOT_OPEN);
  });

  it('keeps volumes, audio settings, deafness and ICE servers, and hands them to the mesh', async () => {
    t.deferred.setPeerVolume(BOB, 2);
    expect(t.deferred.peerVolume(BOB)).toBe(1);
    expect(JSON.parse(localStorage.getItem(volumesKey('own'))!)).toEqual({ [BOB]: 1 });
    const next = { ...defaultAudioSettings(), outputId: 'speakers' };
    await t.deferred.configureAudio(next);
    expect(t.deferred.audioSettings()).toBe(next);
    expect(t.loads()).toBe(0);
    t.deferred.setDeafened(true);
    t.deferred.refreshIceServers([{ urls: 'stun:second' }]);
    t.deferred.ensurePeer(BOB, true);
    await t.release();
    expect(t.made.map((made) => [made.settings, made.keep.deafened, made.keep.ice, made.keep.volumes.get(BOB)]))
      .toEqual([[next, true, [{ urls: 'stun:second' }], 1]]);
  });
});

describe('the first peer, microphone or share', () => {
  it.each([
    ['ensurePeer', () => t.deferred.ensurePeer(BOB, true), `ensurePeer("${BOB}",true)`],
    ['a member\'s signal', () => void t.deferred.handleSignal(BOB, { sdp: 1 }), `handleSignal("${BOB}",{"sdp":1})`],
    ['toggleMic', () => void t.deferred.toggleMic(), 'toggleMic()'],
    ['a step another owner asks to make the mesh for', () => void t.deferred.onMesh(() => t.calls.push('step()'), true), 'step('],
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
    t.deferred.ensurePeer(BOB, true);
    t.deferred.setDeafened(true);
    const next = { ...defaultAudioSettings(), inputId: 'mic-2' };
    void t.deferred.configureAudio(next);
    t.deferred.dropPeer(BOB);
    void t.deferred.onMesh(() => t.calls.push('step()'), false);
    await t.release();
    expect(t.made[0]!.settings).toBe(t.settings);
    expect(t.calls).toEqual([
      `ensurePeer("${BOB}",true)`, 'setDeafened(true)', `configureAudio(${JSON.stringify(next)})`,
      `dropPeer("${BOB}")`, 'step()',
    ]);
    t.deferred.pushToTalk(true);
    expect(t.calls.at(-1)).toBe('pushToTalk(true)');
  });

  it('answers the mesh\'s result to the caller', async () => {
    const answer = t.deferred.toggleMic();
    const step = t.deferred.onMesh(() => 'stepped', true);
    await t.release();
    await expect(answer).resolves.toBe(true);
    await expect(step).resolves.toBe('stepped');
  });

  it.each([
    ['left the room', () => t.session.leaveRoom()],
    ['closed', () => t.session.close()],
    ['joined another room', () => t.session.joinRoom('v2')],
  ])('a peer asked for before the session %s is not made', async (_name, change) => {
    t.deferred.ensurePeer(BOB, true);
    void t.deferred.handleSignal(BOB, {});
    change();
    await t.release();
    expect(t.calls.filter((call) => call.startsWith('ensurePeer') || call.startsWith('handleSignal'))).toEqual([]);
  });
});

describe('a failed load', () => {
  it('a job that throws on the new mesh is reported, and the jobs after it still run', async () => {
    t.deferred.ensurePeer(BOB, true);
    t.deferred.stopMicrophone();
    t.throwing.add('ensurePeer');
    await t.release();
    expect(t.calls).toEqual(['stopMicrophone()']);
    expect(t.events).toContainEqual({ type: 'error', message: errorText(new Error('no ensurePeer')) });
    t.deferred.pushToTalk(true);
    expect(t.calls).toEqual(['stopMicrophone()', 'pushToTalk(true)']);
  });


  it('fails what waits for an answer, reports once, and is tried again with the next need', async () => {
    const answer = t.deferred.toggleMic();
    t.deferred.ensurePeer(BOB, true);
    await t.refuse(new Error('chunk missing'));
    await expect(answer).rejects.toThrow('chunk missing');
    expect(t.events.filter((event) => event.type === 'error')).toEqual([{ type: 'error', message: errorText(new Error('chunk missing')) }]);
    t.deferred.ensurePeer(BOB, true);
    expect(t.loads()).toBe(2);
    await t.release();
    expect(t.calls).toEqual([`ensurePeer("${BOB}",true)`]);
  });
});

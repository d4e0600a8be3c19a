import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { registerSubsystem, runEventHandlers } from '../../core/registry';
import { appStore, patchSlice, resetStore } from '../../core/store';
import { installHost, type StandInHost } from '../../testing/hostBridge';
import { plugMockEntries } from '../../testing/store';
import { calls } from '..';
import { AddParticipantsDialog } from './AddParticipantsDialog';
import { ann, bob, cat, fakeServer, callSession, fakeTrack } from '../../testing/calls';
import { IncomingCallModal } from './IncomingCallModal';
import { handleDeafenToggle, handleMicToggle } from './microphone';
import { ringEffect } from './ringEffect';

const tones = vi.hoisted(() => ({ played: [] as string[], stopped: [] as string[] }));
vi.mock('../../audio', () => ({
  playTone: (incoming: boolean) => {
    const name = incoming ? 'ring' : 'ringback';
    tones.played.push(name);
    return () => tones.stopped.push(name);
  },
  primeTones: () => undefined,
}));

const state = () => appStore.getState();
const settle = () => act(async () => {
  await new Promise((resolve) => setTimeout(resolve, 0));
});

let undo: (() => void)[];
let host: StandInHost | null;
/** The host commands sent, each with its `active` argument when it has one. */
const hostCalls = () => (host?.calls ?? []).map(({ name, args }) => ('active' in args ? `${name} ${String(args.active)}` : name));

/** A stand-in host bridge; `ring` answers the start of the host's ring. */
function plugHost(ring: () => Promise<unknown> = async () => true, other: (name: string) => Promise<unknown> = async () => null) {
  host = installHost();
  host.otherwise = (name, args) => (name === 'incoming_ring' && args.active === true ? ring() : other(name));
}

beforeEach(() => {
  resetStore();
  localStorage.clear();
  tones.played = [];
  tones.stopped = [];
  host = null;
  undo = [plugMockEntries().unplug, registerSubsystem(calls)];
});

afterEach(() => {
  cleanup();
  for (const step of undo.reverse()) step();
  host?.remove();
  vi.unstubAllGlobals();
});

describe('ringEffect', () => {
  it.each<[string, () => Promise<unknown>, string[]]>([
    ['the host rings', async () => true, []],
    ['the host cannot ring: the page rings', async () => false, ['ring']],
    ['the host fails: the page rings', async () => Promise.reject(new Error('no sound')), ['ring']],
  ])('an offer inside the shell: %s', async (_case, answer, played) => {
    plugHost(answer);
    const stop = ringEffect(true, undefined, true);
    await settle();
    expect(tones.played).toEqual(played);
    stop();
    expect(tones.stopped).toEqual(played);
    expect(hostCalls()).toEqual(['incoming_ring true', 'incoming_ring false']);
  });

  const again = ['incoming_ring true', 'incoming_ring false', 'incoming_ring false'];
  it.each<[string, { answer?: boolean; failure?: Error }, string[]]>([
    ['true: the host ring is stopped once more', { answer: true }, again],
    ['false: the host ring is stopped once more', { answer: false }, again],
    ['a failure: the host never rang', { failure: new Error('no sound') }, ['incoming_ring true', 'incoming_ring false']],
  ])('an answer after the stop, %s; the page never rings', async (_case, outcome, sent) => {
    let reply: (value: unknown) => void = () => undefined;
    let fail: (reason: unknown) => void = () => undefined;
    plugHost(() => new Promise((resolve, reject) => { reply = resolve; fail = reject; }));
    const stop = ringEffect(true, undefined, true);
    stop();
    if (outcome.failure) fail(outcome.failure);
    else reply(outcome.answer);
    await settle();
    expect(hostCalls()).toEqual(sent);
    expect(tones.played).toEqual([]);
  });

  it.each<[string, boolean, string | undefined, boolean, string[]]>([
    ['an offer outside the shell rings the page', true, undefined, false, ['ring']],
    ['the own ringing call plays the ringback', false, 'ringing', false, ['ringback']],
    ['the ring wins over the ringback', true, 'ringing', false, ['ring']],
    ['an active call is silent', false, 'active', false, []],
  ])('%s', (_case, offer, callState, shell, played) => {
    const stop = ringEffect(offer, callState, shell);
    expect(tones.played).toEqual(played);
    stop();
    expect(tones.stopped).toEqual(played);
    expect(hostCalls()).toEqual([]);
  });
});

describe('the microphone toggle', () => {
  let session: ReturnType<typeof callSession>;

  beforeEach(() => {
    session = callSession();
    session.roomId = 'v1';
    patchSlice('link', { session });
    patchSlice('room', { voiceRoomId: 'v1' });
  });

  it('switches on and off from the session', async () => {
    await handleMicToggle();
    expect(state().voice).toMatchObject({ micOn: true, micBusy: false });
    await handleMicToggle();
    expect(state().voice.micOn).toBe(false);
  });

  it.each<[string, () => void]>([
    ['deafened', () => patchSlice('voice', { deafened: true })],
    ['outside a voice room', () => { session.roomId = ''; }],
  ])('does nothing while %s', async (_case, arrange) => {
    arrange();
    await handleMicToggle();
    expect(session.log).toEqual([]);
    expect(state().voice.micBusy).toBe(false);
  });

  it('a second press while a toggle runs is dropped', async () => {
    let finish: () => void = () => undefined;
    session.toggleMic = () => new Promise((resolve) => {
      finish = () => {
        session.mic = fakeTrack;
        resolve(true);
      };
    });
    const first = handleMicToggle();
    expect(state().voice.micBusy).toBe(true);
    await handleMicToggle();
    finish();
    await first;
    expect(state().voice).toMatchObject({ micOn: true, micBusy: false });
  });

  it('a failure stops the microphone and names it', async () => {
    session.toggleMic = () => Promise.reject(new Error('Permission denied'));
    await handleMicToggle();
    expect(session.log).toEqual(['stop mic']);
    expect(state().voice).toMatchObject({ micOn: false, micBusy: false });
    expect(state().notice.toast).toBe('Микрофон: Permission denied');
    expect(state().calls.androidMicDialog).toBe(false);
  });

  it.each<[string, (name: string) => Promise<unknown>, string[], boolean]>([
    ['prepares the microphone and reports the voice to the host', async () => null, ['android_prepare', 'android_voice true'], false],
    ['a refused preparation opens the permission dialog', async (name) => Promise.reject(new Error(`${name} refused`)), ['android_prepare'], true],
  ])('on Android %s', async (_case, host, commands, dialog) => {
    plugHost(async () => true, host);
    patchSlice('host', { platform: 'android', shell: true });
    await handleMicToggle();
    expect(hostCalls()).toEqual(commands);
    expect(state().calls.androidMicDialog).toBe(dialog);
    expect(state().voice.micOn).toBe(!dialog);
  });

  it('on Android gives up when the room changed during the preparation', async () => {
    plugHost(async () => true, async () => {
      session.roomId = 'v2';
      return null;
    });
    patchSlice('host', { platform: 'android', shell: true });
    await handleMicToggle();
    expect(session.log).toEqual([]);
    expect(state().voice).toMatchObject({ micOn: false, micBusy: false });
  });

  it('deafening stops the microphone; undeafening leaves it off', async () => {
    await handleMicToggle();
    handleDeafenToggle();
    expect(state().voice).toMatchObject({ deafened: true, micOn: false });
    expect(session.log).toEqual(['mic on', 'deafened true', 'stop mic']);
    handleDeafenToggle();
    expect(state().voice).toMatchObject({ deafened: false, micOn: false });
    expect(session.log.at(-1)).toBe('deafened false');
  });
});

describe('the incoming-call modal', () => {
  it.each([
    ['do not disturb closes the offer and stops its ring; nothing goes to the caller', 'dnd', false],
    ['another presence leaves it ringing', 'away', true],
  ])('%s', (_case, presence, shown) => {
    const server = fakeServer();
    render(<IncomingCallModal />);
    act(() => patchSlice('calls', { incomingCall: { callId: 'c', sessionId: 'o', from: bob } }));
    act(() => runEventHandlers({ type: 'presence.changed', presence }));
    expect(document.querySelector('.incoming-call') !== null).toBe(shown);
    expect(tones.stopped).toEqual(shown ? [] : ['ring']);
    expect(server.requests).toEqual([]);
  });

  it('names the caller with the first code point of the name and rings until it closes', async () => {
    fakeServer();
    const from = { id: 'emo', username: '😀ann' };
    render(<IncomingCallModal />);
    expect(document.querySelector('.incoming-call')).toBeNull();
    act(() => patchSlice('calls', { incomingCall: { callId: 'c', sessionId: 'o', from } }));
    expect(document.querySelector('.incoming-avatar')!.textContent).toBe('😀');
    expect(screen.getByRole('heading').textContent).toBe('😀ann звонит вам');
    expect(screen.getByText('Входящий голосовой вызов')).toBeTruthy();
    expect(tones.played).toEqual(['ring']);
    act(() => patchSlice('signIn', { operationBusy: true }));
    expect((screen.getByRole('button', { name: 'Ответить' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Отклонить' }) as HTMLButtonElement).disabled).toBe(false);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Отклонить' })));
    expect(document.querySelector('.incoming-call')).toBeNull();
    expect(tones.stopped).toEqual(['ring']);
  });
});

describe('the add-participants dialog', () => {
  it('offers accepted contacts but the peer, keeps the order of ticking and the ticks after a cancel', () => {
    const dan = { id: 'dan', username: 'dan' };
    patchSlice('account', {
      contacts: [
        { ...bob, status: 'accepted', requested_by: ann.id },
        { ...dan, status: 'accepted', requested_by: ann.id },
        { ...cat, status: 'accepted', requested_by: ann.id },
        { id: 'eve', username: 'eve', status: 'pending', requested_by: 'eve' },
      ],
    });
    patchSlice('voice', { currentCall: { callId: 'c', sessionId: 's', peer: bob, state: 'active' } });
    patchSlice('calls', { addDialogOpen: true });
    render(<AddParticipantsDialog />);
    expect(Array.from(document.querySelectorAll('.check-row')).map((row) => row.textContent)).toEqual(['dan', 'cat']);
    const invite = () => screen.getByRole('button', { name: 'Пригласить в звонок' }) as HTMLButtonElement;
    expect(invite().disabled).toBe(true);
    fireEvent.click(screen.getByLabelText('cat'));
    fireEvent.click(screen.getByLabelText('dan'));
    expect(state().calls.addParticipantIds).toEqual(['cat', 'dan']);
    fireEvent.click(screen.getByLabelText('cat'));
    fireEvent.click(screen.getByLabelText('cat'));
    expect(state().calls.addParticipantIds).toEqual(['dan', 'cat']);
    expect(invite().disabled).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Отмена' }));
    expect(document.querySelector('.check-row')).toBeNull();
    act(() => patchSlice('calls', { addDialogOpen: true }));
    expect((screen.getByLabelText('dan') as HTMLInputElement).checked).toBe(true);
    expect((screen.getByLabelText('cat') as HTMLInputElement).checked).toBe(true);
  });
});

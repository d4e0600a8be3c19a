import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { entries, registerSubsystem, runEventHandlers, runFrameHandlers } from '../../core/registry';
import type { PeerMessage } from '../../core/channelRoute';
import { MEMBER_TOKENS } from '../../core/memberBudget';
import { appStore, patchSlice, resetStore } from '../../core/store';
import { installHost, type StandInHost } from '../../testing/hostBridge';
import { screenSlice } from '../screenSlice';
import { controlSubsystem } from '.';
import { ControlBanner } from './ControlBanner';
import { CONTROL_DENIED_TEXT, CONTROL_GRANTED, forgetControlRequests, handleControlEvent } from './controlEvents';
import { controlRoute } from './controlRoute';
import type { ControlEvent } from './controlSlice';
import { ControlRequestDialog } from './ControlRequestDialog';
import { CONTROL_ENDED, grantControl, GRANT_FAILED_PREFIX, INPUT_ANSWER_MS, INPUTS_OUTSTANDING, INPUTS_WAITING, MONITOR_NEEDED, MONITOR_NEEDED_DESKTOP } from './granting';
import { standInSession } from '../../testing/store';

type Deferred = { resolve: (value: unknown) => void; reject: (failure: unknown) => void };

let sent: [string, PeerMessage][];
let channelOpen: boolean;
let surface: string;
let host: StandInHost;
let unplug: () => void;

// A grant needs the own share of a whole monitor, which is the screen subsystem's.
registerSubsystem({ name: 'screen-share', slices: [screenSlice], entries: { screen: { shareSurface: () => surface } } });

const control = () => appStore.getState().control;
const toast = () => appStore.getState().notice.toast;
const hostNames = () => host.calls.map(({ name }) => name);
const kindsTo = (peer: string) => sent.filter(([to]) => to === peer).map(([, message]) => message.kind);
const flush = () => act(async () => { for (let i = 0; i < 10; i += 1) await Promise.resolve(); });

function deferredAnswer(name: string): Deferred[] {
  const waiting: Deferred[] = [];
  host.answers[name] = () => new Promise((resolve, reject) => { waiting.push({ resolve, reject }); });
  return waiting;
}

function useAgent(agent: string): void {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
}

const windowsAgent = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)';
const event = (value: ControlEvent) => act(() => handleControlEvent(value));

/** Bob asks; the dialog shows him; this host on Linux grants under a fresh session. */
async function grantBob(): Promise<string> {
  await event({ type: 'control.request', from: 'bob' });
  await act(() => grantControl());
  return control().grantedControl?.session ?? '';
}

beforeEach(() => {
  resetStore();
  unplug = registerSubsystem(controlSubsystem);
  sent = [];
  channelOpen = true;
  surface = 'monitor';
  const session = {
    sendData: (peer: string, message: PeerMessage) => {
      if (!channelOpen) throw new Error('P2P-канал ещё не подключён');
      sent.push([peer, message]);
    },
  };
  patchSlice('link', { session: standInSession(session) });
  patchSlice('room', { roomPeers: [{ id: 'bob', username: 'bob' }, { id: 'carol', username: 'carol' }] });
  patchSlice('screen', { sharing: true });
  patchSlice('host', { shell: true, platform: 'linux' });
  useAgent('Mozilla/5.0 (X11; Linux x86_64) QtWebEngine/6.4.2 Chrome/102.0.5005.177');
  host = installHost();
});

afterEach(() => {
  cleanup();
  unplug();
  host.remove();
  vi.restoreAllMocks();
});

describe('a request arrives', () => {
  it.each<[string, () => void, boolean]>([
    ['this host on Linux, sharing', () => undefined, true],
    ['a Windows browser, sharing', () => { patchSlice('host', { shell: false, platform: 'web' }); useAgent(windowsAgent); }, true],
    ['a Linux browser', () => patchSlice('host', { shell: false, platform: 'web' }), false],
    ['not sharing', () => patchSlice('screen', { sharing: false }), false],
    ['do not disturb', () => patchSlice('account', { presence: 'dnd' }), false],
  ])('%s', async (_, setup, shown) => {
    setup();
    await event({ type: 'control.request', from: 'bob' });
    expect(control().controlRequest).toBe(shown ? 'bob' : null);
    expect(kindsTo('bob')).toEqual(shown ? [] : ['control.denied']);
  });

  it.each([
    ['do not disturb closes the waiting request unanswered', 'dnd', null],
    ['another presence leaves it waiting', 'away', 'bob'],
  ])('%s', async (_case, presence, waiting) => {
    await event({ type: 'control.request', from: 'bob' });
    runEventHandlers({ type: 'presence.changed', presence });
    expect(control().controlRequest).toBe(waiting);
    expect(sent).toEqual([]);
  });

  it('a second request replaces the first, whose peer hears nothing', async () => {
    await event({ type: 'control.request', from: 'bob' });
    await event({ type: 'control.request', from: 'carol' });
    expect(control().controlRequest).toBe('carol');
    expect(sent).toEqual([]);
  });

  it('two members\' floods of requests in turn show a few of each, the rest of bob\'s denied; a request already shown costs nothing', async () => {
    for (let i = 0; i < 100; i += 1) await event({ type: 'control.request', from: 'bob' });
    let shown = 0;
    const stop = appStore.subscribe(() => { shown += 1; });
    for (let i = 0; i < 100; i += 1) {
      await event({ type: 'control.request', from: 'bob' });
      await event({ type: 'control.request', from: 'carol' });
    }
    stop();
    expect({ shown, denied: [kindsTo('bob').length, kindsTo('carol').length] }).toEqual({
      // Bob's first is the one shown already; once his tokens are gone carol's stays shown.
      shown: 2 * MEMBER_TOKENS - 1, denied: [100 - MEMBER_TOKENS, 0],
    });
  });

  it('the dialog names the requester and "Отклонить" denies', async () => {
    await event({ type: 'control.request', from: 'dave' });
    render(<ControlRequestDialog />);
    expect(screen.getByText('Неизвестный').tagName).toBe('B');
    expect(screen.getByText('Запрос удалённого управления')).toBeTruthy();
    fireEvent.click(screen.getByText('Отклонить'));
    expect(kindsTo('dave')).toEqual(['control.denied']);
    expect(screen.queryByText('Запрос удалённого управления')).toBeNull();
  });
});

describe('granting', () => {
  it('revokes the one before, asks the host, shows the banner and tells the peer the session', async () => {
    render(<ControlBanner />);
    const session = await grantBob();
    expect(session).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(host.calls).toEqual([{ name: 'control_revoke', args: {} }, { name: 'control_grant', args: { session } }]);
    expect(sent).toEqual([['bob', { kind: 'control.granted', session }]]);
    expect(control()).toEqual({ controlRequest: null, grantedControl: { peer: 'bob', session }, controllingLink: null });
    expect(screen.getByText('Вашим компьютером управляет bob')).toBeTruthy();
  });

  it('two quick presses: the peer hears both sessions, the later one in force', async () => {
    const grants = deferredAnswer('control_grant');
    await event({ type: 'control.request', from: 'bob' });
    render(<ControlRequestDialog />);
    fireEvent.click(screen.getByText('Разрешить управление'));
    fireEvent.click(screen.getByText('Разрешить управление'));
    await flush();
    for (const grant of grants) grant.resolve(null);
    await flush();
    const sessions = host.named('control_grant').map(({ args }) => args.session);
    expect(sessions).toHaveLength(2);
    expect(sent).toEqual(sessions.map((session) => ['bob', { kind: 'control.granted', session }]));
    expect(control()).toEqual({ controlRequest: null, grantedControl: { peer: 'bob', session: sessions[1] }, controllingLink: null });
  });

  it.each<[string, () => void, string, string[]]>([
    ['a window shared', () => { surface = 'window'; }, MONITOR_NEEDED_DESKTOP, []],
    ['a window shared under a Windows agent', () => { surface = 'window'; useAgent(windowsAgent); }, MONITOR_NEEDED, []],
    ['a Windows browser', () => { patchSlice('host', { shell: false, platform: 'web' }); useAgent(windowsAgent); }, MONITOR_NEEDED, []],
    ['the host refuses', () => { host.answers.control_grant = () => Promise.reject('Mutex poisoned'); },
      `${GRANT_FAILED_PREFIX}Mutex poisoned`, ['control_revoke', 'control_grant']],
    ['the notice cannot be sent', () => { channelOpen = false; },
      `${GRANT_FAILED_PREFIX}P2P-канал ещё не подключён`, ['control_revoke', 'control_grant', 'control_revoke']],
  ])('%s: no grant stays, the dialog closes', async (_, setup, notice, commands) => {
    setup();
    await grantBob();
    expect(toast()).toBe(notice);
    expect(hostNames()).toEqual(commands);
    expect(control()).toEqual({ controlRequest: null, grantedControl: null, controllingLink: null });
    expect(sent).toEqual([]);
  });
});

describe('input arrives', () => {
  it.each<[string, Partial<{ from: string; session: string }>, () => void]>([
    ['under the grant', {}, () => undefined],
    ['from another peer', { from: 'carol' }, () => undefined],
    ['under another session', { session: 'other-session-0000000000' }, () => undefined],
    ['after the share ended', {}, () => patchSlice('screen', { sharing: false })],
    ['outside the host', {}, () => patchSlice('host', { shell: false })],
    ['after the grant ended', {}, () => patchSlice('control', { grantedControl: null })],
  ])('%s', async (name, fields, change) => {
    const session = await grantBob();
    change();
    await event({ type: 'control.input', from: 'bob', session, event: { kind: 'key', key: 'A' }, ...fields });
    const handed = name === 'under the grant';
    expect(host.named('control_input')).toEqual(handed ? [{ name: 'control_input', args: { session, event: { kind: 'key', key: 'A' } } }] : []);
  });

  it('a refused input ends the grant silently and tells the peer', async () => {
    const session = await grantBob();
    host.answers.control_input = () => Promise.reject('Управление не разрешено или срок истёк');
    await event({ type: 'control.input', from: 'bob', session, event: { kind: 'move', x: 0, y: 0 } });
    await flush();
    expect(control().grantedControl).toBeNull();
    expect(kindsTo('bob')).toEqual(['control.granted', 'control.revoked']);
    expect(toast()).toBe('');
  });

  describe('a burst of keys', () => {
    // More distinct letters than the host holds unanswered, so their order shows.
    const keys = [...'абвгдежзийклмнопрстуфхцчшщъыьэюяАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ'];
    const handedKeys = () => host.named('control_input').map(({ args }) => (args.event as { key: string }).key);
    async function burst(session: string, count: number): Promise<Deferred[]> {
      const inputs = deferredAnswer('control_input');
      for (let i = 0; i < count; i += 1) {
        await event({ type: 'control.input', from: 'bob', session, event: { kind: 'key', key: keys[i % keys.length] } });
      }
      return inputs;
    }
    const answerAll = async (inputs: Deferred[]) => {
      for (let i = 0; i < inputs.length; i += 1) {
        inputs[i]?.resolve(null);
        await flush();
      }
    };

    it('has at most the bound unanswered in the host; the rest follow in order as answers come', async () => {
      const inputs = await burst(await grantBob(), INPUTS_OUTSTANDING + 3);
      expect(handedKeys()).toEqual(keys.slice(0, INPUTS_OUTSTANDING));
      inputs[0]?.resolve(null);
      await flush();
      expect(handedKeys()).toEqual(keys.slice(0, INPUTS_OUTSTANDING + 1));
      await answerAll(inputs);
      expect(handedKeys()).toEqual(keys.slice(0, INPUTS_OUTSTANDING + 3));
    });

    it('goes on past inputs the host never answers once their time is up, after "СТОП" and under a new grant too', async () => {
      vi.useFakeTimers();
      try {
        await burst(await grantBob(), INPUTS_OUTSTANDING + 3);
        expect(handedKeys()).toHaveLength(INPUTS_OUTSTANDING);
        await act(() => vi.advanceTimersByTimeAsync(INPUT_ANSWER_MS));
        expect(handedKeys()).toEqual(keys.slice(0, INPUTS_OUTSTANDING + 3));
        render(<ControlBanner />);
        fireEvent.click(screen.getByText('СТОП'));
        await flush();
        await burst(await grantBob(), 1);
        await act(() => vi.advanceTimersByTimeAsync(INPUT_ANSWER_MS));
        expect(handedKeys()).toEqual([...keys.slice(0, INPUTS_OUTSTANDING + 3), keys[0]]);
      } finally {
        vi.useRealTimers();
      }
    });

    it('keeps at most its bound waiting on the page; later keys are dropped', async () => {
      const inputs = await burst(await grantBob(), INPUTS_OUTSTANDING + INPUTS_WAITING + 5);
      await answerAll(inputs);
      expect(handedKeys()).toHaveLength(INPUTS_OUTSTANDING + INPUTS_WAITING);
    });

    it.each<[string, () => void]>([
      ['"СТОП"', () => { render(<ControlBanner />); fireEvent.click(screen.getByText('СТОП')); }],
      ['a refusal', () => undefined],
    ])('%s drops the keys not yet handed on', async (name, stop) => {
      const inputs = await burst(await grantBob(), INPUTS_OUTSTANDING + 3);
      if (name === 'a refusal') inputs[0]?.reject('X server refused the input');
      stop();
      await flush();
      await answerAll(inputs);
      expect(control().grantedControl).toBeNull();
      expect(handedKeys()).toEqual(keys.slice(0, INPUTS_OUTSTANDING));
      expect(hostNames().at(-1)).toBe('control_revoke');
    });
  });

  it('a late refusal of an older grant\'s input leaves the newer grant alone', async () => {
    const first = await grantBob();
    const inputs = deferredAnswer('control_input');
    await event({ type: 'control.input', from: 'bob', session: first, event: { kind: 'key', key: 'A' } });
    const second = await grantBob();
    expect(inputs).toHaveLength(1);
    inputs[0]?.reject('Управление не разрешено или срок истёк');
    await flush();
    expect(second).not.toBe(first);
    expect(control().grantedControl).toEqual({ peer: 'bob', session: second });
    expect(hostNames().at(-1)).toBe('control_grant');
  });
});

describe('revocation', () => {
  it.each<[string, () => Promise<void> | void, string]>([
    ['"СТОП" on the banner', () => { render(<ControlBanner />); fireEvent.click(screen.getByText('СТОП')); }, CONTROL_ENDED],
    ['the entry the core calls', () => entries().control!.revokeControl!(false), ''],
    ['"control.revoked" from the granted peer', () => event({ type: 'control.revoked', from: 'bob' }), ''],
    ['the voice room taken away by the server',
      () => runFrameHandlers({ type: 'room.removed', roomId: 'v1' }, appStore.getState().link.session!), ''],
    ['the hidden window', async () => { await act(() => controlSubsystem.startUp?.()); host.listeners.get('window-hidden')?.(null); }, ''],
    ['a sign-out', () => controlSubsystem.signOut?.(), ''],
  ])('%s', async (_, trigger, notice) => {
    await grantBob();
    await trigger();
    await flush();
    expect(control().grantedControl).toBeNull();
    expect(hostNames().at(-1)).toBe('control_revoke');
    expect(kindsTo('bob')).toEqual(['control.granted', 'control.revoked']);
    expect(toast()).toBe(notice);
  });

  it('one "control.revoked" ends both directions with that peer only', async () => {
    await grantBob();
    patchSlice('control', { controllingLink: { peer: 'bob', session: 'theirs' } });
    await event({ type: 'control.revoked', from: 'carol' });
    expect(control().controllingLink).not.toBeNull();
    await event({ type: 'control.revoked', from: 'bob' });
    await flush();
    expect(control().controllingLink).toBeNull();
    expect(control().grantedControl).toBeNull();
  });

  it('hiding the window dismisses the request unanswered and gives back the control held', async () => {
    await act(() => controlSubsystem.startUp?.());
    await event({ type: 'control.request', from: 'bob' });
    patchSlice('control', { controllingLink: { peer: 'carol', session: 'theirs' } });
    act(() => host.listeners.get('window-hidden')?.(null));
    await flush();
    expect(control().controlRequest).toBeNull();
    expect(control().controllingLink).toBeNull();
    expect(sent).toEqual([['carol', { kind: 'control.revoked' }]]);
  });
});

describe('a grant arrives', () => {
  const granted = (from: string, session: string) => event({ type: 'control.granted', from, session });
  const ask = (peer: string) => entries().control!.noteControlRequest!(peer);

  const linkedToBob = async () => { ask('bob'); await granted('bob', 's1'); };

  it.each<[string, () => Promise<void> | void, [string, string], { peer: string; session: string } | null]>([
    ['unasked: dropped', () => undefined, ['bob', 's1'], null],
    ['asked: the link', () => ask('bob'), ['bob', 's1'], { peer: 'bob', session: 's1' }],
    ['a newer one of the linked peer (a second press there): replaces the link', linkedToBob, ['bob', 's2'], { peer: 'bob', session: 's2' }],
    ['unasked from another peer while linked: dropped, the link stays', linkedToBob, ['carol', 'c1'], { peer: 'bob', session: 's1' }],
    ['again after the link ended, without a new ask: dropped',
      async () => { await linkedToBob(); await event({ type: 'control.revoked', from: 'bob' }); }, ['bob', 's2'], null],
  ])('%s', async (_, before, [from, session], link) => {
    await before();
    patchSlice('notice', { toast: '' });
    await granted(from, session);
    expect(control().controllingLink).toEqual(link);
    expect(toast()).toBe(link?.session === session ? CONTROL_GRANTED : '');
    expect(sent).toEqual([]);
  });

  it('the linked peer granting again a thousand times: the link follows its latest, a few notices', async () => {
    patchSlice('account', { presence: 'dnd' });
    await linkedToBob();
    for (let i = 2; i <= 1001; i += 1) await granted('bob', `s${i}`);
    await granted('bob', 's1001');
    expect({
      link: control().controllingLink,
      notices: appStore.getState().activity.entries.length <= MEMBER_TOKENS + 1,
    }).toEqual({ link: { peer: 'bob', session: 's1001' }, notices: true });
  });

  it('replacing a link to another peer tells that peer', async () => {
    patchSlice('control', { controllingLink: { peer: 'carol', session: 'c1' } });
    entries().control!.noteControlRequest!('bob');
    await event({ type: 'control.granted', from: 'bob', session: 's1' });
    expect(control().controllingLink).toEqual({ peer: 'bob', session: 's1' });
    expect(sent).toEqual([['carol', { kind: 'control.revoked' }]]);
  });
});

describe('a denial arrives through the control route', () => {
  const ask = (peer: string) => entries().control!.noteControlRequest!(peer);
  /** The route as the mesh makes it, into the page's own handlers. */
  const deny = (from: string, times = 1) => act(() => {
    const route = controlRoute(handleControlEvent)();
    for (let i = 0; i < times; i += 1) void route.receive(from, { kind: 'control.denied' });
  });
  const activity = () => appStore.getState().activity.entries.map((entry) => entry.text);
  beforeEach(forgetControlRequests);

  it.each<[string, () => void, [string, number], string[]]>([
    ['unasked: nothing', () => undefined, ['bob', 1], []],
    ['asked: one notice, and a second denial matches nothing', () => ask('bob'), ['bob', 2], [CONTROL_DENIED_TEXT]],
    ['asked of another peer: nothing', () => ask('carol'), ['bob', 1], []],
  ])('%s', async (_case, before, [from, times], notices) => {
    before();
    const seen: string[] = [];
    const stop = appStore.subscribe(() => {
      const { toast } = appStore.getState().notice;
      if (toast !== '' && toast !== seen.at(-1)) seen.push(toast);
    });
    await deny(from, times);
    stop();
    expect(seen).toEqual(notices);
  });

  it('in "Не беспокоить" 200 unasked denials leave the activity list alone; the asked peer\'s one is its entry', async () => {
    patchSlice('account', { presence: 'dnd' });
    ask('carol');
    await deny('bob', 200);
    await deny('carol');
    expect(activity()).toEqual([CONTROL_DENIED_TEXT]);
    // The peer asked is still the one whose grant counts.
    ask('bob');
    await event({ type: 'control.granted', from: 'bob', session: 's1' });
    expect(control().controllingLink).toEqual({ peer: 'bob', session: 's1' });
  });
});

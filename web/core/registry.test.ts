import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChannelRouteSource } from './channelRoute';
import { handleSessionEvent } from './dispatch';
import { askCreateWorkspace } from './navigation';
import {
  channelRoutes, entries, joinHandlers, overlays, regionComponents, registerSubsystem, runFrameHandlers, sessionAttachers,
  type FrameHandlers, type Subsystem,
} from './registry';
import { fakeSession } from '../testing/session';
import { appStore, resetStore } from './store';

const undo: (() => void)[] = [];
afterEach(() => {
  resetStore();
  for (const step of undo.splice(0).reverse()) step();
});

const plug = (...parts: Parameters<typeof registerSubsystem>[0][]) => {
  for (const part of parts) undo.push(registerSubsystem(part));
};

describe('entries', () => {
  it('a group nobody filled is absent, and a core flow that calls it goes on without it', () => {
    expect(entries().communities).toBeUndefined();
    askCreateWorkspace();
    expect(appStore.getState().ui).toMatchObject({ homeView: false, navigationOpen: true });
  });

  it('two owners fill one group; the later registration wins a name both fill; taking one out drops its fills', () => {
    const [first, second, third] = [vi.fn(), vi.fn(), vi.fn()];
    plug(
      { name: 'one', entries: { calls: { openDirect: first, toggleMicrophone: second } } },
      { name: 'two', entries: { calls: { openDirect: third } } },
    );
    expect(entries().calls).toEqual({ openDirect: third, toggleMicrophone: second });
    undo.pop()!();
    expect(entries().calls).toEqual({ openDirect: first, toggleMicrophone: second });
  });
});

describe('handlers of a subsystem\'s parts', () => {
  it('joined into one table: an event two parts handle runs both, in order; the others run alone', () => {
    const heard: string[] = [];
    const joined = joinHandlers(
      { 'voice.joining': () => heard.push('first joining'), 'voice.leaving': () => heard.push('first leaving') },
      { 'voice.joining': () => heard.push('second joining'), 'voice.cleared': () => heard.push('second cleared') },
    );
    plug({ name: 'parts', events: joined });
    for (const type of ['voice.joining', 'voice.leaving', 'voice.cleared'] as const) handleSessionEvent({ type });
    expect(heard).toEqual(['first joining', 'second joining', 'first leaving', 'second cleared']);
  });
});

describe('order', () => {
  const marker = (text: string) => () => text;

  // The others keep the order of their registration.
  it.each([
    ['registered in order', ['calls', 'control', 'screen'], ['calls', 'control', 'screen']],
    ['registered before the ones it comes after', ['screen', 'control', 'calls'], ['control', 'calls', 'screen']],
    ['registered between them', ['control', 'screen', 'calls'], ['control', 'calls', 'screen']],
  ])('a subsystem that comes after others follows them when %s', (_name, order, expected) => {
    const attached: string[] = [];
    const removed: string[] = [];
    const frames = (name: string): FrameHandlers => ({ 'room.removed': () => void removed.push(name) });
    const owners = new Map<ChannelRouteSource, string>();
    const route = (owner: string): ChannelRouteSource => {
      const source: ChannelRouteSource = async () => () => ({ guards: {}, receive: () => undefined });
      owners.set(source, owner);
      return source;
    };
    const made: Record<string, Subsystem> = {
      calls: {
        name: 'calls', regions: { mainTop: marker('calls') }, attachSession: () => void attached.push('calls'),
        channelRoute: route('calls'), frames: frames('calls'),
      },
      control: {
        name: 'control', regions: { mainTop: marker('control') }, attachSession: () => void attached.push('control'),
        channelRoute: route('control'), frames: frames('control'),
      },
      screen: {
        name: 'screen', after: ['calls', 'control'], regions: { mainTop: marker('screen') },
        attachSession: () => void attached.push('screen'), channelRoute: route('screen'), frames: frames('screen'),
      },
    };
    plug(...order.map((name) => made[name]!));
    expect(regionComponents('mainTop').map((component) => (component as () => string)()))
      .toEqual(expected);
    for (const attach of sessionAttachers()) attach(fakeSession());
    expect(attached).toEqual(expected);
    runFrameHandlers({ type: 'room.removed', roomId: 'v1' }, fakeSession());
    expect(removed).toEqual(expected);
    expect(channelRoutes().map((source) => owners.get(source))).toEqual(expected);
  });
});

describe('server frames', () => {
  it('a frame goes to every handler of its type with the session it came on; other types hear nothing', () => {
    const heard: unknown[] = [];
    const session = fakeSession();
    plug(
      { name: 'calls', frames: { 'call.state': (frame, from) => void heard.push(['calls', frame, from]) } },
      { name: 'control', frames: { 'room.removed': (frame, from) => void heard.push(['control', frame, from]) } },
      { name: 'core', frames: { 'room.removed': (frame, from) => void heard.push(['core', frame, from]) } },
    );
    const state = { type: 'call.state', callId: 'c', sessionId: 's', state: 'active' } as const;
    runFrameHandlers(state, session);
    runFrameHandlers({ type: 'room.removed', roomId: 'v1' }, session);
    runFrameHandlers({ type: 'contacts.changed' }, session);
    expect(heard).toEqual([
      ['calls', state, session],
      ['control', { type: 'room.removed', roomId: 'v1' }, session],
      ['core', { type: 'room.removed', roomId: 'v1' }, session],
    ]);
  });

  it('the frame types and their fields are the protocol\'s; the socket\'s own frames are not handed out', () => {
    const refused: FrameHandlers[] = [
      // @ts-expect-error a frame type the protocol does not have
      { 'call.rang': () => undefined },
      // @ts-expect-error the heartbeat's frame stays with the session
      { pong: () => undefined },
      // @ts-expect-error the signals go to the room's peers alone
      { 'rtc.signal': () => undefined },
      // @ts-expect-error a field the frame does not carry
      { 'call.state': ({ status }) => status },
    ];
    expect(refused).toHaveLength(4);
  });
});

describe('overlays', () => {
  const component = () => null;

  it('stack by layer whatever the order of registration; one layer keeps it; places are not among them', () => {
    plug(
      { name: 'files', regions: { incomingFileDialog: { layer: 120, component }, sendFileDialog: { layer: 110, component } } },
      { name: 'screen', regions: { shareDialog: { layer: 20, component }, mainTop: component } },
      { name: 'later', regions: { sendFileDialog: { layer: 110, component } } },
      { name: 'core', regions: { activityDialog: { layer: 30, component }, channelBar: component } },
    );
    expect(overlays().map(({ key, layer }) => [key, layer])).toEqual([
      ['screen:shareDialog', 20], ['core:activityDialog', 30], ['files:sendFileDialog', 110], ['later:sendFileDialog', 110],
      ['files:incomingFileDialog', 120],
    ]);
    expect(regionComponents('mainTop')).toEqual([component]);
  });
});

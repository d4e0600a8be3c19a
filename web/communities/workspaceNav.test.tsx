import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Bootstrap, CallInfo, Community, Contact } from '../core/protocol';
import { registerSubsystem } from '../core/registry';
import { appStore, patchSlice, resetStore } from '../core/store';
import { fakeSession } from '../testing/session';
import { plugMockEntries } from '../testing/store';
import { routeFetch, type FetchRouter, type Route } from '../testing/fetchRouter';
import { emitWindowEvent } from '../core/windowEvents';
import { SERVER_MENU_EVENT } from './windowEvents';
import { storeGet, storePut } from '../core/localStore';
import { callLabelsKey } from './callLabels';
import { readCallLabels } from './callLabels';
import { communities } from './index';
import { WorkspaceNav } from './WorkspaceNav';
import { eventually } from '../testing/eventually';

const friend = (id: string): Contact => ({ id, username: `user-${id}`, status: 'accepted', requested_by: id });
const club: Community = {
  id: 'k1', name: 'Клуб', role: 'member', manage_channels: false, invite_members: false, kick_members: false,
  rename_server: false, manage_messages: false,
};
const groupCall = (owner: string): CallInfo => ({
  id: 'c1', kind: 'group', owner_id: owner, participants: [{ id: 'me', username: 'ann' }, { id: 'u2', username: 'bob' }],
});

function record(extra: Partial<Bootstrap> = {}): Bootstrap {
  return {
    user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], rooms: [], communities: [club], calls: [], ...extra,
  };
}

type Answer = { status?: number; body: unknown };
let routes: Record<string, Route>;
let router: FetchRouter;
const posts = () => router.requests.filter(({ method }) => method === 'POST').map(({ path, body }) => ({ path, body }));
let undo: (() => void)[];

beforeEach(() => {
  vi.stubGlobal('indexedDB', new IDBFactory());
  resetStore();
  localStorage.clear();
  routes = { '/api/bootstrap': () => ({ body: appStore.getState().account.bootstrap }) };
  router = routeFetch(routes);
  undo = [plugMockEntries().unplug, registerSubsystem(communities)];
});

afterEach(async () => {
  // Label reads run one after another: this one ends after every read a test started.
  await act(() => readCallLabels('drain'));
  cleanup();
  for (const step of undo.reverse()) step();
  vi.unstubAllGlobals();
});

function signIn(data: Bootstrap, withSession = true) {
  patchSlice('account', { bootstrap: data, contacts: data.contacts, sessionToken: 't' });
  if (withSession) {
    patchSlice('link', { session: fakeSession({ base: 'http://s', token: 't', me: data.user, unsubscribeText: vi.fn(), refreshIceServers: vi.fn() }) });
  }
}

const nav = () => appStore.getState().workspaceNav;
const dialog = () => document.querySelector('.workspace-modal') as HTMLElement | null;
const click = (name: string, root: HTMLElement = document.body) => fireEvent.click(within(root).getByRole('button', { name }));
const settle = () => act(async () => { await new Promise((resolve) => setTimeout(resolve, 0)); });

/** An answer the test lets go of when it wants. */
function held(): { answer: () => Promise<Answer>; release: (answer: Answer) => void } {
  let release: (answer: Answer) => void = () => undefined;
  const pending = new Promise<Answer>((resolve) => { release = resolve; });
  return { answer: () => pending, release };
}

describe('the group-call form', () => {
  it('takes at most 11 contacts, in ticking order, and sends them so', async () => {
    const contacts = Array.from({ length: 12 }, (_, index) => friend(`f${index}`));
    signIn(record({ contacts }), false);
    routes['/api/calls'] = () => ({ body: { id: 'c9' } });
    render(<WorkspaceNav />);
    click('Групповой звонок');
    const boxes = within(dialog()!).getAllByRole('checkbox') as HTMLInputElement[];
    const order = [5, 0, 11, 3, 1, 2, 4, 6, 7, 8, 9];
    for (const index of order) fireEvent.click(boxes[index]!);
    expect(boxes[10]!.disabled).toBe(true);
    expect(boxes.filter((box) => box.disabled)).toHaveLength(1);
    fireEvent.click(boxes[3]!);
    expect(boxes[10]!.disabled).toBe(false);
    fireEvent.click(boxes[3]!);
    click('Создать звонок', dialog()!);
    await act(() => eventually(() => expect(nav().busy).toBe(false)));
    const sent = order.filter((index) => index !== 3).concat(3).map((index) => `f${index}`);
    expect(posts()).toEqual([{ path: '/api/calls', body: { participantIds: sent } }]);
    expect(appStore.getState().account.workspace).toBe('call:c9');
    expect(dialog()).toBeNull();
  });

  it('without accepted contacts asks for one and still sends an empty list', async () => {
    signIn(record(), false);
    routes['/api/calls'] = () => ({ body: { id: 'c9' } });
    render(<WorkspaceNav />);
    click('Групповой звонок');
    expect(dialog()!.textContent).toContain('Сначала добавьте друга и подтвердите заявку.');
    click('Создать звонок', dialog()!);
    await act(() => eventually(() => expect(dialog()).toBeNull()));
    expect(posts()[0]!.body).toEqual({ participantIds: [] });
  });
});

describe('dialog requests', () => {
  it('a failure closed with ✕ shows again under "manage", not in a fresh form', async () => {
    signIn(record({ calls: [groupCall('u2')] }), false);
    patchSlice('account', { workspace: 'call:c1' });
    routes['/api/communities'] = () => ({ status: 400, body: { error: 'Название занято' } });
    render(<WorkspaceNav />);
    click('Создать сервер');
    fireEvent.change(within(dialog()!).getByRole('textbox'), { target: { value: '  Клуб ' } });
    click('Создать', dialog()!);
    await settle();
    expect(posts()[0]!.body).toEqual({ name: '  Клуб ' });
    expect(within(dialog()!).getByRole('alert').textContent).toBe('Название занято');
    click('Закрыть', dialog()!);
    click('Покинуть / удалить звонок');
    expect(within(dialog()!).getByRole('heading').textContent).toBe('Управление звонком');
    expect(dialog()!.textContent).toContain('Покинуть групповой звонок?');
    expect(within(dialog()!).getByRole('alert').textContent).toBe('Название занято');
    click('Отмена', dialog()!);
    expect(within(dialog()!).queryByText('Покинуть групповой звонок?')).toBeNull();
    expect(within(dialog()!).getByRole('alert')).toBeTruthy();
    click('Присоединиться');
    expect(within(dialog()!).queryByRole('alert')).toBeNull();
  });

  it.each<[string, Answer, string]>([
    ['a refusal goes to the notice', { status: 403, body: { error: 'Нельзя' } }, 'k1'],
    ['a success selects its workspace only', { body: { id: 'k2' } }, 'k2'],
  ])('ending after its dialog was replaced, %s and leaves the new dialog alone', async (_case, answer, workspace) => {
    signIn(record(), false);
    patchSlice('account', { workspace: 'k1' });
    const gate = held();
    routes['/api/communities'] = gate.answer;
    render(<WorkspaceNav />);
    click('Создать сервер');
    fireEvent.change(within(dialog()!).getByRole('textbox'), { target: { value: 'Новый' } });
    click('Создать', dialog()!);
    click('Присоединиться');
    expect((within(dialog()!).getByRole('button', { name: 'Присоединиться' }) as HTMLButtonElement).disabled).toBe(true);
    gate.release(answer);
    await act(() => eventually(() => expect(nav().busy).toBe(false)));
    expect(within(dialog()!).getByRole('heading').textContent).toBe('Присоединиться к серверу');
    expect(within(dialog()!).queryByRole('alert')).toBeNull();
    expect(appStore.getState().account.workspace).toBe(workspace);
    expect(appStore.getState().notice.toast).toBe(answer.status ? 'Нельзя' : '');
    expect(nav().busy).toBe(false);
  });

  it('an accepted join whose reload fails selects the community, closes the dialog and tells', async () => {
    signIn(record());
    routes['/api/communities/join'] = () => ({ body: { id: 'k1' } });
    routes['/api/bootstrap'] = () => ({ status: 500, body: { error: 'Сбой' } });
    render(<WorkspaceNav />);
    click('Присоединиться');
    fireEvent.change(within(dialog()!).getByRole('textbox'), { target: { value: '  abc  ' } });
    click('Присоединиться', dialog()!);
    await act(() => eventually(() => expect(appStore.getState().notice.toast).not.toBe('')));
    expect(posts()).toEqual([{ path: '/api/communities/join', body: { code: 'abc' } }]);
    expect(appStore.getState().account.workspace).toBe('k1');
    expect(dialog()).toBeNull();
    expect(appStore.getState().notice.toast).toBe('Сбой');
  });

  it.each<[string, string, string]>([
    ['the owner deletes', 'me', 'delete'],
    ['another participant leaves', 'u2', 'leave'],
  ])('%s the selected call, and the workspace empties before the reload', async (_case, owner, action) => {
    signIn(record({ calls: [groupCall(owner)] }), false);
    patchSlice('account', { workspace: 'call:c1' });
    routes[`/api/calls/c1/${action}`] = () => ({ body: { ok: true } });
    render(<WorkspaceNav />);
    click('Покинуть / удалить звонок');
    click('Подтвердить', dialog()!);
    await settle();
    expect(posts()).toEqual([{ path: `/api/calls/c1/${action}`, body: {} }]);
    expect(appStore.getState().account.workspace).toBe('');
    expect(dialog()).toBeNull();
    expect(nav().confirmation).toBeNull();
  });
});

describe('call labels', () => {
  it('are kept per user', async () => {
    await storePut(callLabelsKey(3), { c1: 'Планёрка' });
    expect(await storeGet('call-labels:3')).toEqual({ c1: 'Планёрка' });
  });

  it('a label made while the stored ones are still being read keeps both', async () => {
    await storePut(callLabelsKey('me'), { old: 'Старый' });
    signIn(record({ calls: [{ ...groupCall('me'), id: 'old' }] }), false);
    routes['/api/calls'] = () => ({ body: { id: 'c1' } });
    render(<WorkspaceNav />);
    click('Групповой звонок');
    fireEvent.change(within(dialog()!).getByRole('textbox'), { target: { value: '  Планёрка ' } });
    click('Создать звонок', dialog()!);
    await act(() => eventually(() => expect(nav().busy).toBe(false)));
    expect(nav().callLabels).toEqual({ old: 'Старый', c1: 'Планёрка' });
    expect(await storeGet(callLabelsKey('me'))).toEqual({ old: 'Старый', c1: 'Планёрка' });
  });

  it('a late read for the account signed out before is never shown', async () => {
    await storePut(callLabelsKey('me'), { c1: 'Секрет' });
    signIn(record({ calls: [groupCall('me')] }), false);
    render(<WorkspaceNav />);
    act(() => signIn(record({ user: { id: 'u9', username: 'eve' }, calls: [groupCall('me')] }), false));
    await act(() => eventually(() => expect(nav().labelsUser).toBe('u9')));
    await settle();
    const picker = screen.getByRole('combobox', { name: 'Выбрать сервер или звонок' });
    expect(picker.textContent).not.toContain('Секрет');
    expect(picker.textContent).toContain('Звонок: ann, bob');
  });
});

describe('server menu requests', () => {
  it.each<[string, object, boolean, object | null]>([
    ['a point shows the menu', { id: 'k1', x: 5, y: 6 }, true, null],
    ['a tab opens the settings instead', { id: 'k1', x: 5, y: 6, tab: 'channels' }, false, { id: 'k1', tab: 'channels' }],
    ['an unlisted community is ignored', { id: 'zz', x: 5, y: 6, tab: 'channels' }, false, null],
  ])('%s', (_case, detail, menu, settings) => {
    signIn(record(), false);
    render(<WorkspaceNav />);
    act(() => emitWindowEvent(SERVER_MENU_EVENT, detail as { id: string; x: number; y: number }));
    expect(screen.queryByRole('menu') !== null).toBe(menu);
    expect(nav().settingsRequest).toEqual(settings);
  });
});

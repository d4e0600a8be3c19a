import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../core/App';
import type { Bootstrap, Contact } from '../core/protocol';
import { registerSubsystem } from '../core/registry';
import { appStore, patchSlice, resetStore } from '../core/store';
import { routeFetch, type FetchRouter } from '../testing/fetchRouter';
import { fakeSession } from '../testing/session';
import { plugFileRecipient, plugMockEntries } from '../testing/store';
import { removeFriend, searchPath, searchUsers, sendContactRequest, setPresence } from './contactActions';
import { communities } from './index';
import { eventually } from '../testing/eventually';

const contact = (id: string, status: string, requestedBy: string, extra: Partial<Contact> = {}): Contact => ({
  id, username: id, status, requested_by: requestedBy, ...extra,
});

const record = (contacts: Contact[]): Bootstrap => ({
  user: { id: 'me', username: 'ann' }, iceServers: [], contacts, rooms: [], communities: [], calls: [],
});

type Answer = { status?: number; body: unknown } | Promise<{ status?: number; body: unknown }>;
let routes: Record<string, () => Answer>;
let router: FetchRouter;
/** Each request by its path and query, with its JSON body. */
const requests = () => router.requests.map(({ path, search, body }) => ({ path: path + search, body }));

function stubServer() {
  router = routeFetch(routes);
}

function signedIn(contacts: Contact[]) {
  const session = fakeSession({ base: 'http://s', token: 't', unsubscribeText: vi.fn(), refreshIceServers: vi.fn(), close: vi.fn(), displayRoomId: () => '' });
  patchSlice('account', { bootstrap: record(contacts), contacts, sessionToken: 't' });
  patchSlice('link', { session, status: 'online' });
  routes['/api/bootstrap'] = () => ({ body: record(appStore.getState().account.contacts) });
}

let undo: (() => void)[];
let mocks: ReturnType<typeof plugMockEntries>['entries'];

beforeEach(() => {
  resetStore();
  localStorage.clear();
  routes = {};
  stubServer();
  const plugged = plugMockEntries();
  mocks = plugged.entries;
  // The participants list marks the files' chosen recipient.
  undo = [plugged.unplug, plugFileRecipient(), registerSubsystem(communities)];
});

afterEach(() => {
  cleanup();
  for (const step of undo.reverse()) step();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const menuLabels = () => (appStore.getState().ui.contextMenu?.items ?? [])
  .map((item) => ('separator' in item ? '—' : `${item.label}${item.disabled ? ' (off)' : ''}${item.danger ? ' (danger)' : ''}`));

describe('the contact menu', () => {
  it.each([
    ['a pending contact', contact('bob', 'pending', 'me'), ['Написать сообщение (off)', 'Позвонить (off)', '—', 'Копировать ID пользователя']],
    ['an accepted contact', contact('bob', 'accepted', 'me'), ['Написать сообщение', 'Позвонить', '—', 'Копировать ID пользователя', '—', 'Удалить из друзей (danger)']],
  ])('%s, by a right click on its contact button', (_name, entry, labels) => {
    signedIn([entry]);
    patchSlice('ui', { homeView: true });
    render(<App />);
    fireEvent.contextMenu(screen.getByLabelText('Открыть чат с bob'), { clientX: 40, clientY: 50 });
    expect(menuLabels()).toEqual(labels);
    expect(appStore.getState().ui.contextMenu).toMatchObject({ x: 40, y: 50, title: 'bob' });
  });

  it('a room peer who is a friend gets the removal; the record passed does not decide', async () => {
    const { openContactMenu } = await import('./contactMenu');
    signedIn([contact('bob', 'accepted', 'me')]);
    const target = document.createElement('div');
    document.body.append(target);
    const event = { type: 'contextmenu', target, currentTarget: target, defaultPrevented: false, clientX: 1, clientY: 2, preventDefault: vi.fn(), stopPropagation: vi.fn() };
    openContactMenu(event as never, { id: 'bob', username: 'bob', status: 'pending' });
    expect(menuLabels().at(-1)).toBe('Удалить из друзей (danger)');
    openContactMenu(event as never, { id: 'eve', username: 'eve' });
    expect(menuLabels()).toEqual(['Написать сообщение (off)', 'Позвонить (off)', '—', 'Копировать ID пользователя']);
    target.remove();
  });

  it('a right click on a card\'s action button opens no menu; the card and "⋯" do', () => {
    signedIn([contact('bob', 'accepted', 'me')]);
    patchSlice('ui', { homeView: true });
    render(<App />);
    fireEvent.contextMenu(screen.getByTitle('Написать bob'));
    expect(appStore.getState().ui.contextMenu).toBeNull();
    fireEvent.contextMenu(document.querySelector('.friend-card')!);
    expect(appStore.getState().ui.contextMenu?.title).toBe('bob');
    act(() => patchSlice('ui', { contextMenu: null }));
    fireEvent.click(screen.getByTitle('Действия с другом'));
    expect(menuLabels()).toHaveLength(6);
  });

  it('its items call the entries, set the removal target and copy the id', async () => {
    signedIn([contact('bob', 'accepted', 'me')]);
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    patchSlice('ui', { homeView: true });
    render(<App />);
    const run = async (label: string) => {
      fireEvent.click(screen.getByTitle('Действия с другом'));
      await act(async () => { fireEvent.click(screen.getByRole('menuitem', { name: label })); });
    };
    await run('Написать сообщение');
    // The subsystem's own openDirect: the conversation shows at home, the settings close.
    expect(appStore.getState().ui).toMatchObject({ directContact: { id: 'bob' }, homeView: true, settingsOpen: false });
    act(() => patchSlice('ui', { directContact: null }));
    await run('Позвонить');
    expect(mocks.calls.startDirectCall).toHaveBeenCalledWith(expect.objectContaining({ id: 'bob' }));
    await run('Копировать ID пользователя');
    expect(writeText).toHaveBeenCalledWith('bob');
    writeText.mockRejectedValueOnce(new DOMException('Write permission denied.', 'NotAllowedError'));
    await run('Копировать ID пользователя');
    expect(appStore.getState().notice.toast).toBe('NotAllowedError: Write permission denied.');
    await run('Удалить из друзей');
    expect(appStore.getState().people.removeFriendTarget).toBe('bob');
  });
});

describe('contact operations', () => {
  it('a second accept within 2 s moves the mark, and the first timer leaves it', async () => {
    vi.useFakeTimers();
    signedIn([contact('bob', 'pending', 'bob'), contact('eve', 'pending', 'eve')]);
    routes['/api/contacts/accept'] = () => ({ body: {} });
    patchSlice('people', { searchResults: [{ id: 'x', username: 'x' }] });
    await sendContactRequest('bob', true);
    expect(appStore.getState().people).toMatchObject({ acceptedFlash: 'bob', searchResults: [] });
    expect(appStore.getState().notice.toast).toBe('Контакт добавлен');
    await vi.advanceTimersByTimeAsync(1_500);
    await sendContactRequest('eve', true);
    await vi.advanceTimersByTimeAsync(600);
    expect(appStore.getState().people.acceptedFlash).toBe('eve');
    await vi.advanceTimersByTimeAsync(1_400);
    expect(appStore.getState().people.acceptedFlash).toBeNull();
    expect(requests().filter((r) => r.path === '/api/contacts/accept').map((r) => r.body)).toEqual([{ userId: 'bob' }, { userId: 'eve' }]);
  });

  it('a refused request keeps the results and sets no mark', async () => {
    signedIn([]);
    routes['/api/contacts/request'] = () => ({ status: 409, body: { error: 'Заявка уже отправлена' } });
    patchSlice('people', { searchResults: [{ id: 'x', username: 'x' }] });
    await sendContactRequest('x', false);
    expect(appStore.getState().people.searchResults).toHaveLength(1);
    expect(appStore.getState().notice.toast).toBe('Заявка уже отправлена');
  });

  it('"dnd" tells the owners of the waiting call, control request and file offer and clears the toast', async () => {
    signedIn([]);
    routes['/api/presence'] = () => ({ body: {} });
    patchSlice('notice', { toast: 'Привет' });
    const heard = vi.fn();
    undo.push(registerSubsystem({ name: 'presence-owners', events: { 'presence.changed': heard } }));
    const busy: boolean[] = [];
    const stop = appStore.subscribe(() => busy.push(appStore.getState().people.presenceBusy));
    await setPresence('dnd');
    stop();
    expect(appStore.getState().account.presence).toBe('dnd');
    expect(appStore.getState().notice.toast).toBe('');
    expect(heard.mock.calls).toEqual([[{ type: 'presence.changed', presence: 'dnd' }]]);
    expect(busy[0]).toBe(true);
    expect(appStore.getState().people.presenceBusy).toBe(false);
    expect(requests().at(-1)).toEqual({ path: '/api/presence', body: { mode: 'dnd' } });
  });

  it('a refused presence leaves the mode and shows the server\'s text', async () => {
    signedIn([]);
    routes['/api/presence'] = () => ({ status: 400, body: { error: 'Неизвестный статус' } });
    const heard = vi.fn();
    undo.push(registerSubsystem({ name: 'presence-owners', events: { 'presence.changed': heard } }));
    await setPresence('away');
    expect(appStore.getState().account.presence).toBe('online');
    expect(appStore.getState().notice.toast).toBe('Неизвестный статус');
    expect(heard).not.toHaveBeenCalled();
    expect(appStore.getState().people.presenceBusy).toBe(false);
  });

  it('a second "Удалить" while the removal runs sends nothing; the dialog closes once done', async () => {
    signedIn([contact('bob', 'accepted', 'me')]);
    let finish!: () => void;
    routes['/api/contacts/remove'] = () => new Promise((resolve) => { finish = () => resolve({ body: {} }); });
    patchSlice('people', { removeFriendTarget: 'bob' });
    render(<App />);
    const remove = screen.getByRole('button', { name: 'Удалить' });
    await act(async () => { fireEvent.click(remove); });
    expect((remove as HTMLButtonElement).disabled).toBe(true);
    await act(async () => { await removeFriend(); });
    await act(async () => { finish(); });
    expect(requests().filter((r) => r.path === '/api/contacts/remove')).toHaveLength(1);
    expect(appStore.getState().people.removeFriendTarget).toBeNull();
    expect(document.querySelector('.modal-mask')).toBeNull();
  });

  it('a failed removal keeps the dialog open for another try', async () => {
    signedIn([contact('bob', 'accepted', 'me')]);
    routes['/api/contacts/remove'] = () => ({ status: 404, body: { error: 'Контакт не найден' } });
    patchSlice('people', { removeFriendTarget: 'bob' });
    await removeFriend();
    expect(appStore.getState().people).toMatchObject({ removeFriendTarget: 'bob', removeBusy: false });
    expect(appStore.getState().notice.toast).toBe('Контакт не найден');
  });

  it('a late answer to an older search is dropped', async () => {
    signedIn([]);
    const answers: ((users: unknown) => void)[] = [];
    routes['/api/users'] = () => new Promise((resolve) => answers.push((users) => resolve({ body: { users } })));
    patchSlice('people', { searchText: 'bo' });
    const first = searchUsers();
    patchSlice('people', { searchText: 'bob' });
    const second = searchUsers();
    await eventually(() => expect(answers).toHaveLength(2));
    answers[1]!([{ id: 'bob', username: 'bob' }]);
    await second;
    answers[0]!([{ id: 'bo', username: 'bo' }]);
    await first;
    expect(appStore.getState().people.searchResults).toEqual([{ id: 'bob', username: 'bob' }]);
    expect(requests().map((r) => r.path)).toEqual(['/api/users?q=bo', '/api/users?q=bob']);
  });

  it.each([[{}], [{ users: 'bob' }], [{ users: null }]])('an answer %j gives no results', async (body) => {
    signedIn([]);
    patchSlice('people', { searchResults: [{ id: 'x', username: 'x' }] });
    routes['/api/users'] = () => ({ body });
    await searchUsers();
    expect(appStore.getState().people.searchResults).toEqual([]);
  });
});

describe('the home views', () => {
  it('the tabs count accepted and pending contacts; outgoing requests have no accept button', () => {
    signedIn([contact('bob', 'accepted', 'me'), contact('eve', 'pending', 'me'), contact('max', 'pending', 'max')]);
    patchSlice('ui', { homeView: true });
    render(<App />);
    expect(screen.getByRole('button', { name: 'Все · 1' }).className).toBe('active');
    fireEvent.click(screen.getByRole('button', { name: 'Заявки · 2' }));
    const cards = Array.from(document.querySelectorAll('.friend-card')).map((card) => card.textContent);
    expect(cards).toEqual(['Eeve' + 'Заявка отправлена', 'Mmax' + 'Входящая заявка' + 'Принять']);
    expect(document.querySelectorAll('.contact-accept')).toHaveLength(1);
  });

  it('an empty tab says so', () => {
    signedIn([]);
    patchSlice('ui', { homeView: true, });
    patchSlice('people', { friendsFilter: 'incoming' });
    render(<App />);
    expect(document.querySelector('.friends-empty h3')!.textContent).toBe('Пока нет заявок');
  });
});

describe('the avatar section', () => {
  const header = (w: number, h: number) => {
    const bytes = new Uint8Array(33);
    bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
    new DataView(bytes.buffer).setUint32(16, w);
    new DataView(bytes.buffer).setUint32(20, h);
    return bytes;
  };
  const big = new File([new Uint8Array(10 * 1024 * 1024 + 1)], 'big.png', { type: 'image/png' });

  it.each([
    ['a GIF', new File(['GIF89a'], 'a.gif', { type: 'image/gif' })],
    ['10,485,761 bytes', big],
    ['a 20,000 × 20,000 PNG', new File([header(20_000, 20_000)], 'huge.png', { type: 'image/png' })],
    ['a PNG whose header names no size', new File([new Uint8Array(40)], 'blank.png', { type: 'image/png' })],
  ])('%s is refused before decoding and nothing is sent', async (_name, file) => {
    const decode = vi.fn();
    vi.stubGlobal('createImageBitmap', decode);
    const { AvatarSettings } = await import('./AvatarSettings');
    const refresh = vi.fn(async () => undefined);
    render(<AvatarSettings user={{ id: 'me', username: 'ann' }} token="t" refresh={refresh} />);
    const input = screen.getByLabelText('Загрузить аватар') as HTMLInputElement;
    await act(async () => { fireEvent.change(input, { target: { files: [file] } }); });
    await eventually(() => expect(screen.getByRole('status').textContent).toBe('Выберите PNG, JPEG или WebP до 10 МиБ'));
    expect(decode).not.toHaveBeenCalled();
    expect(requests()).toEqual([]);
    expect(refresh).not.toHaveBeenCalled();
    expect(input.disabled).toBe(false);
  });

  it('"Удалить аватар" waits for a picture; removing reloads and says so', async () => {
    const { AvatarSettings } = await import('./AvatarSettings');
    routes['/api/profile/avatar'] = () => ({ body: {} });
    const refresh = vi.fn(async () => undefined);
    const { rerender } = render(<AvatarSettings user={{ id: 'me', username: 'ann' }} token="t" refresh={refresh} />);
    expect((screen.getByRole('button', { name: 'Удалить аватар' }) as HTMLButtonElement).disabled).toBe(true);
    rerender(<AvatarSettings user={{ id: 'me', username: 'ann', avatar_version: '0123456789abcdef' }} token="t" refresh={refresh} />);
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: 'Удалить аватар' })); });
    expect(requests()).toEqual([{ path: '/api/profile/avatar', body: { remove: true } }]);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('status').textContent).toBe('Аватар удалён');
  });
});

describe('the sidebar bottom', () => {
  it('the picker is off while a change runs and shows the new mode only once the server took it', async () => {
    signedIn([]);
    let finish!: () => void;
    routes['/api/presence'] = () => new Promise((resolve) => { finish = () => resolve({ body: {} }); });
    render(<App />);
    const select = screen.getByLabelText('Мой статус') as HTMLSelectElement;
    expect(Array.from(select.options).map((option) => [option.value, option.text])).toEqual([
      ['online', 'В сети'], ['away', 'Отошёл'], ['dnd', 'Не беспокоить'], ['invisible', 'Невидимый'],
    ]);
    await act(async () => { fireEvent.change(select, { target: { value: 'away' } }); });
    expect(select.disabled).toBe(true);
    expect(select.value).toBe('online');
    await act(async () => { finish(); });
    expect(select.disabled).toBe(false);
    expect(select.value).toBe('away');
  });

  it('opening a conversation leaves the shown text room', () => {
    signedIn([contact('bob', 'accepted', 'me')]);
    patchSlice('chat', { shownTextRoomId: 't1' });
    patchSlice('ui', { homeView: true });
    render(<App />);
    fireEvent.click(screen.getByLabelText('Открыть чат с bob'));
    const session = appStore.getState().link.session as unknown as { unsubscribeText: ReturnType<typeof vi.fn> };
    expect(session.unsubscribeText).toHaveBeenCalledTimes(1);
    expect(appStore.getState().chat.shownTextRoomId).toBe('');
    expect(appStore.getState().ui.directContact).toMatchObject({ id: 'bob' });
  });
});

describe('the search address', () => {
  it.each([
    ['empty', '', '/api/users?q='],
    ['blank', '   ', '/api/users?q='],
    ['trimmed Cyrillic', '  Вера ', '/api/users?q=%D0%92%D0%B5%D1%80%D0%B0'],
    ['reserved characters', 'a&b=c?d/e#f+g h', '/api/users?q=a%26b%3Dc%3Fd%2Fe%23f%2Bg%20h'],
    ['unreserved kept', "A-z_0.!~*'()", "/api/users?q=A-z_0.!~*'()"],
  ])('%s', (_name, text, path) => {
    expect(searchPath(text)).toBe(path);
  });
});

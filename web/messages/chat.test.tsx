import { IDBFactory } from 'fake-indexeddb';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage, Pin, User } from '../core/protocol';
import { appStore, patchSlice, resetStore } from '../core/store';
import { emitWindowEvent } from '../core/windowEvents';
import { CHAT_CHANGED_EVENT } from './windowEvents';
import { registerSubsystem, runEventHandlers } from '../core/registry';
import { ChatMessages, PIN_POLL_MS, type ChatMessagesProps } from './ChatMessages';
import { loadHistory, mergeHistory } from './localStore';
import { messageRights, mayUnpin, type RuleContext } from './menuRules';
import { scopePrefix, shownBody, usableScope } from './scope';
import { historyKeyOfScope } from './localStore';
import { NO_LINK, sendChannelMessage } from './sendChannelMessage';
import { composeEvents, composeSlice, draftOf, setDraft } from './composeSlice';
import { messagesSlice } from './shownList';
import { routeFetch } from '../testing/fetchRouter';
import { fakeSession } from '../testing/session';
import { viewHeading } from '../core/dialog/focusLanding';
import { plugMockEntries } from '../testing/store';

beforeAll(() => {
  vi.stubGlobal('indexedDB', new IDBFactory());
});

const me: User = { id: 'me', username: 'ann' };
const message = (id: string, user_id = 'me', body = `текст ${id}`): ChatMessage => ({
  id, user_id, username: user_id === 'me' ? 'ann' : 'bob', body, created_at: '2026-03-01T10:00:00Z',
});
const pin = (id: string, pinned_by: string): Pin => ({
  id, username: 'bob', pinned_by, pinned_by_name: pinned_by, expires_at: '2027-03-01T10:00:00Z', body: `текст ${id}`, created_at: '2026-03-01T10:00:00Z',
});

describe('scope', () => {
  it.each([
    ['room:r1', '/api/chat/room/r1/', 'r1'],
    ['direct:d/1', '/api/chat/direct/d%2F1/', 'dm:d/1'],
    ['room:a b', '/api/chat/room/a%20b/', 'a b'],
  ])('%s → prefix %s and history key %s', (scope, prefix, key) => {
    expect(scopePrefix(scope)).toBe(prefix);
    expect(historyKeyOfScope(scope)).toBe(key);
  });

  it.each([['', false], ['room:', false], ['direct:', false], ['room:r1', true]])('%j is usable: %s', (scope, usable) => {
    expect(usableScope(scope)).toBe(usable);
  });

  it.each([
    ['Изображение', 'i1', ''],
    ['Изображение', undefined, 'Изображение'],
    ['подпись', 'i1', 'подпись'],
    ['текст', undefined, 'текст'],
  ])('body %j with image %j shows %j', (body, image_id, shown) => {
    expect(shownBody({ body, image_id })).toBe(shown);
  });
});

describe('menu enablement', () => {
  const base: RuleContext = { scope: 'room:r1', meId: 'me', moderator: false, busy: false, pins: [] };
  it.each<[string, Partial<RuleContext>, ChatMessage, { pinned: boolean; togglePin: boolean; remove: boolean }]>([
    ['member, own message', {}, message('m', 'me'), { pinned: false, togglePin: true, remove: true }],
    ['member, other\'s message', {}, message('m', 'bob'), { pinned: false, togglePin: false, remove: false }],
    ['member, other\'s message pinned by me', { pins: [pin('m', 'me')] }, message('m', 'bob'), { pinned: true, togglePin: true, remove: false }],
    ['member, own message pinned by another', { pins: [pin('m', 'bob')] }, message('m', 'me'), { pinned: true, togglePin: false, remove: true }],
    ['moderator, other\'s message pinned by another', { moderator: true, pins: [pin('m', 'bob')] }, message('m', 'bob'), { pinned: true, togglePin: true, remove: true }],
    ['call room, other\'s message', { scope: 'room:call-room' }, message('m', 'bob'), { pinned: false, togglePin: false, remove: false }],
    ['direct, other\'s message', { scope: 'direct:d1' }, message('m', 'bob'), { pinned: false, togglePin: true, remove: false }],
    ['direct, other\'s message pinned by the other', { scope: 'direct:d1', pins: [pin('m', 'bob')] }, message('m', 'bob'), { pinned: true, togglePin: true, remove: false }],
    ['direct, own message', { scope: 'direct:d1' }, message('m', 'me'), { pinned: false, togglePin: true, remove: true }],
    ['busy moderator', { moderator: true, busy: true }, message('m', 'me'), { pinned: false, togglePin: false, remove: false }],
  ])('%s', (_name, context, record, rights) => {
    expect(messageRights({ ...base, ...context }, record)).toEqual(rights);
  });

  it.each([
    [{}, 'bob', false], [{}, 'me', true], [{ moderator: true }, 'bob', true], [{ scope: 'direct:d1' }, 'bob', true],
  ])('unpin in the dialog with %j of a pin by %s: %s', (context, by, shown) => {
    expect(mayUnpin({ ...base, ...context }, pin('m', by))).toBe(shown);
  });
});

type Reply = { status?: number; body?: unknown } | Promise<{ status?: number; body?: unknown }>;

/** A fetch that answers by "METHOD path"; `requested` lists every request so far as "METHOD path" and body. */
function serve(routes: Record<string, (body: unknown) => Reply>) {
  const router = routeFetch(routes, { status: 404, body: { error: 'нет' } });
  return { requested: () => router.requests.map(({ method, path, body }) => ({ key: `${method} ${path}`, body })) };
}

function renderList(overrides: Partial<ChatMessagesProps> = {}) {
  const props: ChatMessagesProps = {
    messages: [message('m1', 'bob'), message('m2', 'me')],
    scope: 'room:r1', base: 'http://server', token: 'tok', me,
    onDeleted: vi.fn(), onError: vi.fn(), onImage: vi.fn(), ...overrides,
  };
  const view = render(<ChatMessages {...props} />);
  return { props, view, rerender: (next: Partial<ChatMessagesProps>) => view.rerender(<ChatMessages {...props} {...next} />) };
}

const pinsOf = (calls: { key: string }[]) => calls.filter((call) => call.key === 'GET /api/chat/room/r1/pins').length;

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.stubGlobal('indexedDB', new IDBFactory());
});

describe('ChatMessages', () => {
  it('two quick clicks on "Удалить" send one request; the deletion reaches the owner and the store', async () => {
    await mergeHistory('me', 'r1', [message('m1', 'bob'), message('m2', 'me')]);
    let finish: (reply: { body: unknown }) => void = () => undefined;
    const calls = serve({
      'GET /api/chat/room/r1/pins': () => ({ body: { pins: [], ownCount: 0 } }),
      'POST /api/chat/room/r1/delete': () => new Promise((resolve) => { finish = resolve; }),
    });
    const { props } = renderList();
    fireEvent.click(screen.getAllByTitle('Действия с сообщением')[1]!);
    fireEvent.click(screen.getByText('Удалить сообщение'));
    const confirm = screen.getByText('Удалить');
    fireEvent.click(confirm);
    fireEvent.click(confirm);
    await waitFor(() => expect(screen.getByText('Сохраняем…')).toBeTruthy());
    expect(calls.requested().filter((call) => call.key.endsWith('/delete'))).toEqual([
      { key: 'POST /api/chat/room/r1/delete', body: { messageId: 'm2', message: message('m2', 'me') } },
    ]);
    await act(async () => finish({ body: {} }));
    await waitFor(() => expect(props.onDeleted).toHaveBeenCalledWith(['m2']));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect((await loadHistory('me', 'r1')).map((known) => known.id)).toEqual(['m1']);
  });

  it('a refused action reports the server\'s text and leaves the confirmation open', async () => {
    serve({
      'GET /api/chat/room/r1/pins': () => ({ body: {} }),
      'POST /api/chat/room/r1/delete': () => ({ status: 403, body: { error: 'Недостаточно прав' } }),
    });
    const { props } = renderList({ moderator: true });
    fireEvent.click(screen.getAllByTitle('Действия с сообщением')[0]!);
    fireEvent.click(screen.getByText('Удалить сообщение'));
    fireEvent.click(screen.getByText('Удалить'));
    await waitFor(() => expect(props.onError).toHaveBeenCalledWith('Недостаточно прав'));
    expect(screen.getByRole('alertdialog')).toBeTruthy();
    expect(props.onDeleted).not.toHaveBeenCalled();
  });

  it('loads pins at first, on the pins button, on a change of its scope and every minute; deleted ids go to the owner', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const calls = serve({
      'GET /api/chat/room/r1/pins': () => ({ body: { pins: [pin('m1', 'bob')], ownCount: 3, deletedIds: ['gone'] } }),
    });
    const { props } = renderList();
    await waitFor(() => expect(screen.getByText('Закреплённые · 1')).toBeTruthy());
    await waitFor(() => expect(props.onDeleted).toHaveBeenCalledWith(['gone']));
    expect(screen.getByLabelText('Закреплено')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Закреплённые сообщения'));
    expect(screen.getByRole('dialog', { name: 'Закреплённые сообщения' }).textContent).toContain('Ваши закрепления: 3 из 10');
    await waitFor(() => expect(pinsOf(calls.requested())).toBe(2));
    act(() => emitWindowEvent(CHAT_CHANGED_EVENT, { type: 'chat.changed', scope: 'room:other', messageId: 'x', action: 'pin' }));
    act(() => emitWindowEvent(CHAT_CHANGED_EVENT, { type: 'chat.changed', scope: 'room:r1', messageId: 'x', action: 'pin' }));
    await waitFor(() => expect(pinsOf(calls.requested())).toBe(3));
    await act(async () => { vi.advanceTimersByTime(PIN_POLL_MS); });
    await waitFor(() => expect(pinsOf(calls.requested())).toBe(4));
  });

  it.each<[string, Partial<ChatMessagesProps>]>([
    ['scope', { scope: 'room:r2' }],
    ['token', { token: 'tok2' }],
  ])('a change of %s empties the pins and closes their dialog before the next answer', async (_what, change) => {
    // The first load answers; every later one is held, so what shows next is the reset, not an answer.
    const held: ((reply: { body: unknown }) => void)[] = [];
    let loads = 0;
    const pins = () => {
      loads += 1;
      return loads === 1 ? { body: { pins: [pin('m1', 'bob')], ownCount: 1 } } : new Promise<{ body: unknown }>((resolve) => { held.push(resolve); });
    };
    serve({ 'GET /api/chat/room/r1/pins': pins, 'GET /api/chat/room/r2/pins': pins });
    const { rerender } = renderList();
    await waitFor(() => expect(screen.getByText('Закреплённые · 1')).toBeTruthy());
    fireEvent.click(screen.getByTitle('Закреплённые сообщения'));
    await waitFor(() => expect(screen.getByRole('dialog', { name: 'Закреплённые сообщения' })).toBeTruthy());
    rerender(change);
    expect(screen.getByText('Закреплённые · 0')).toBeTruthy();
    expect(screen.queryByRole('dialog', { name: 'Закреплённые сообщения' })).toBeNull();
    expect(screen.queryByLabelText('Закреплено')).toBeNull();
    await act(async () => { for (const answer of held) answer({ body: {} }); });
  });

  it.each([
    ['the first load', false],
    ['a change notice', true],
  ])('a failing pin load on %s is reported only when the user asked for it', async (_trigger, quiet) => {
    serve({ 'GET /api/chat/room/r1/pins': () => ({ status: 500, body: { error: 'сбой' } }) });
    const onError = vi.fn();
    renderList({ onError });
    await waitFor(() => expect(onError).toHaveBeenCalledTimes(1));
    if (quiet) {
      act(() => emitWindowEvent(CHAT_CHANGED_EVENT, { type: 'chat.changed', scope: 'room:r1', messageId: 'x', action: 'pin' }));
      await new Promise((resolve) => setTimeout(resolve, 20));
      expect(onError).toHaveBeenCalledTimes(1);
    } else {
      fireEvent.click(screen.getByTitle('Закреплённые сообщения'));
      await waitFor(() => expect(onError).toHaveBeenCalledTimes(2));
    }
    expect(onError).toHaveBeenLastCalledWith('сбой');
  });

  it('an unusable scope loads no pins', async () => {
    const calls = serve({});
    renderList({ scope: '' });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(calls.requested()).toEqual([]);
  });

  it('"Копировать текст" writes the body; a refusal goes to the owner', async () => {
    serve({ 'GET /api/chat/room/r1/pins': () => ({ body: {} }) });
    const writeText = vi.fn().mockRejectedValueOnce(new DOMException('denied', 'NotAllowedError')).mockResolvedValue(undefined);
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    const { props } = renderList();
    fireEvent.click(screen.getAllByTitle('Действия с сообщением')[0]!);
    fireEvent.click(screen.getByText('Копировать текст'));
    await waitFor(() => expect(props.onError).toHaveBeenCalledWith('NotAllowedError: denied'));
    expect(writeText).toHaveBeenCalledWith('текст m1');
  });
});

describe('sendChannelMessage', () => {
  let undo: () => void;
  beforeEach(() => {
    resetStore();
    undo = registerSubsystem({ name: 'compose-test', slices: [composeSlice] });
    patchSlice('chat', { shownTextRoomId: 'r1' });
  });
  const typed = (draft: string) => patchSlice('compose', { drafts: { r1: draft } });
  const field = () => draftOf(appStore.getState().compose, 'r1');
  afterEach(() => {
    cleanup();
    undo();
  });

  const submit = () => {
    const event = { preventDefault: vi.fn() } as unknown as Parameters<typeof sendChannelMessage>[0];
    sendChannelMessage(event);
    return event;
  };

  it.each<[string, string, boolean | null, string[], string, string]>([
    ['sent', '  привет  ', true, ['привет'], '', ''],
    ['blanks only', '   ', true, [], '', ''],
    ['socket not open', 'привет', false, ['привет'], 'привет', NO_LINK],
    ['no session', 'привет', null, [], 'привет', NO_LINK],
  ])('%s', (_name, draft, sends, sent, kept, toast) => {
    const texts: string[] = [];
    const sendChat = vi.fn((text: string) => { texts.push(text); return sends === true; });
    patchSlice('link', { session: sends === null ? null : fakeSession({ sendChat, textRoomId: 'r1' }) });
    typed(draft);
    const event = submit();
    expect(event.preventDefault).toHaveBeenCalled();
    expect(texts).toEqual(sends === null ? [] : sent);
    expect(field()).toBe(kept);
    expect(appStore.getState().notice.toast).toBe(toast);
  });

  // The shown channel went and the session left it (text.removed) before the page moved on: it
  // shows the joined voice room now, of this community or another.
  it.each([['the joined voice room', 'v9'], ['no room at all', '']])('a shown room the session has left, showing %s, takes nothing: the text stays', (_name, roomId) => {
    const sendChat = vi.fn(() => true);
    patchSlice('link', { session: fakeSession({ sendChat, roomId }) });
    typed('черновик');
    submit();
    expect(sendChat).not.toHaveBeenCalled();
    expect(field()).toBe('черновик');
    expect(appStore.getState().notice.toast).toBe('');
  });

  it('messages whose link is lost before their echo go back into the field, in order, after what is typed', () => {
    const lost: (() => void)[] = [];
    const sendChat = vi.fn((_text: string, onLost?: () => void) => { lost.push(onLost!); return true; });
    patchSlice('link', { session: fakeSession({ sendChat, textRoomId: 'r1' }) });
    for (const draft of ['первое', ' второе ']) {
      typed(draft);
      submit();
      expect(field()).toBe('');
    }
    expect(appStore.getState().notice.toast).toBe('');
    typed('третье');
    for (const giveBack of lost) giveBack();
    expect(field()).toBe('третье первое второе');
    expect(appStore.getState().notice.toast).toBe(NO_LINK);
  });
});

describe('the field of a room that went', () => {
  let undo: () => void;
  beforeEach(() => {
    resetStore();
    undo = registerSubsystem({ name: 'compose-events-test', slices: [composeSlice], events: composeEvents });
    patchSlice('account', {
      bootstrap: {
        user: me, iceServers: [], contacts: [], calls: [], communities: [],
        rooms: [
          { id: 'r2', name: 'второй', kind: 'text', community_id: 'c1' },
          { id: 'v2', name: 'Голосовой', kind: 'voice', community_id: 'c1' },
          { id: 'x1', name: 'чужой', kind: 'text', community_id: 'c2' },
        ],
      },
    });
  });
  afterEach(() => undo());
  const drafts = () => appStore.getState().compose.drafts;
  const left = (roomId: string, nextRoomId: string) => runEventHandlers({ type: 'channel.left', roomId, nextRoomId, workspace: 'c1' });
  const shown = (roomId: string) => runEventHandlers({ type: 'chat.shown', roomId });

  it('goes into the field shown in its place, after what that holds', () => {
    patchSlice('compose', { drafts: { r1: 'ушедший', r2: 'свой' } });
    left('r1', 'r2');
    expect(drafts()).toEqual({ r1: '', r2: 'свой ушедший' });
  });

  it('with no room shown in its place, waits for the next room of its community shown, never another community\'s', () => {
    patchSlice('compose', { drafts: { r1: 'первый', v1: 'второй' } });
    left('r1', '');
    left('v1', '');
    shown('');
    shown('x1');
    expect(drafts()).toEqual({ r1: '', v1: '' });
    shown('v2');
    expect(drafts()).toEqual({ r1: '', v1: '', v2: 'первый второй' });
    // Offered once.
    setDraft('v2', '');
    shown('r2');
    expect(drafts().r2 ?? '').toBe('');
  });
});

describe('dates', () => {
  it('a message time reads day, month and year with points, then the 24-hour time with seconds', async () => {
    const { messageTime, pinDate } = await import('./formatting');
    const at = new Date(2026, 2, 5, 21, 7, 9);
    expect(messageTime(at.toISOString())).toBe('05.03.2026, 21:07:09');
    expect(pinDate(at.toISOString())).toBe('05.03.2026');
  });

  it.each(['garbage', '', '2026-13-45T99:00:00Z'])('an unreadable date %j shows no time and throws nothing', async (text) => {
    const { messageTime, pinDate } = await import('./formatting');
    expect(messageTime(text)).toBe('');
    expect(pinDate(text)).toBe('');
  });
});

describe('ChannelChat', () => {
  let undo: () => void;
  beforeEach(() => {
    resetStore();
    undo = registerSubsystem({ name: 'compose-view-test', slices: [composeSlice, messagesSlice] });
    serve({
      'GET /api/chat/room/r1/pins': () => ({ body: {} }), 'GET /api/chat/room/r2/pins': () => ({ body: {} }),
      'GET /api/chat/room/call-room/pins': () => ({ body: {} }),
    });
  });
  afterEach(() => {
    cleanup();
    undo();
  });

  const rooms = [
    { id: 'r1', name: 'общий', kind: 'text', community_id: 'c1' },
    { id: 'r2', name: 'второй', kind: 'text', community_id: 'c1' },
    { id: 'call-room', name: 'Звонок', kind: 'voice', call_id: 'call1' },
    { id: 'nameless', name: '', kind: 'text', community_id: 'c1' },
  ];
  const show = (roomId: string, role = 'member', manage_messages = false) => {
    patchSlice('account', {
      sessionToken: 'tok',
      bootstrap: {
        user: me, iceServers: [], contacts: [], calls: [], rooms,
        communities: [{ id: 'c1', name: 'Клуб', role, manage_messages, manage_channels: false, invite_members: false, kick_members: false, rename_server: false }],
      },
    });
    patchSlice('chat', { shownTextRoomId: roomId });
    patchSlice('messages', { shownMessages: [message('m1', 'bob')] });
  };

  it.each([
    ['a community channel', 'r1', 'Канал «общий»', 'Текст на сервере хранится 10 дней. Голос, видео и файлы — между участниками.'],
    ['a group call\'s room', 'call-room', 'Канал «Звонок»', 'История этого звонка хранится на устройстве. Голос, видео и файлы — между участниками.'],
    ['no room', '', 'Выберите канал или создайте свой сервер', 'Текст на сервере хранится 10 дней. Голос, видео и файлы — между участниками.'],
    ['a room without a name', 'nameless', 'Канал «Выберите канал»', 'Текст на сервере хранится 10 дней. Голос, видео и файлы — между участниками.'],
  ])('%s', async (_name, roomId, heading, paragraph) => {
    const { ChannelChat } = await import('./ChannelChat');
    show(roomId);
    render(<ChannelChat />);
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe(heading);
    expect(document.querySelector('.chat-top p')!.textContent).toBe(paragraph);
    const field = document.querySelector('.compose input') as HTMLInputElement;
    expect(field.disabled).toBe(roomId === '');
    const names: Record<string, string> = { r1: 'общий', 'call-room': 'Звонок', nameless: 'Выберите канал' };
    expect(field.placeholder).toBe(roomId === '' ? 'Выберите канал, чтобы написать' : `Сообщение в #${names[roomId]}`);
    expect(field.maxLength).toBe(2000);
    expect(document.querySelectorAll('.chat-message')).toHaveLength(roomId === '' ? 0 : 1);
  });

  it.each([
    ['member', false, 'r1', true],
    ['member', true, 'r1', false],
    ['admin', false, 'r1', false],
    ['owner', false, 'call-room', true],
  ])('a %s (messages right %s) in %s finds deleting another\'s message disabled: %s', async (role, right, roomId, disabled) => {
    const { ChannelChat } = await import('./ChannelChat');
    show(roomId, role, right);
    render(<ChannelChat />);
    fireEvent.click(screen.getByTitle('Действия с сообщением'));
    expect((screen.getByRole('menuitem', { name: /Удалить сообщение/ }) as HTMLButtonElement).disabled).toBe(disabled);
  });

  it('texts given back after a lost link wait in their own room\'s field, never in the room shown meanwhile', async () => {
    const { ChannelChat } = await import('./ChannelChat');
    const sent: [string, string][] = [];
    const lost: (() => void)[] = [];
    const sendChat = vi.fn((text: string, onLost?: () => void) => {
      sent.push([appStore.getState().chat.shownTextRoomId, text]);
      lost.push(onLost!);
      return true;
    });
    const session = fakeSession({ sendChat, textRoomId: 'r1' });
    patchSlice('link', { session });
    show('r1');
    render(<ChannelChat />);
    const field = () => document.querySelector('.compose input') as HTMLInputElement;
    for (const text of ['первое', 'второе']) {
      fireEvent.change(field(), { target: { value: text } });
      fireEvent.submit(field().form!);
      expect(field().value).toBe('');
    }
    act(() => {
      patchSlice('chat', { shownTextRoomId: 'r2' });
      session.subscribeText('r2');
      patchSlice('messages', { shownMessages: [] });
    });
    fireEvent.change(field(), { target: { value: 'здесь' } });
    act(() => { for (const giveBack of lost.splice(0)) giveBack(); });
    expect(field().value).toBe('здесь');
    expect(appStore.getState().notice.toast).toBe(NO_LINK);
    fireEvent.submit(field().form!);
    expect(sent).toEqual([['r1', 'первое'], ['r1', 'второе'], ['r2', 'здесь']]);
    expect(field().value).toBe('');
    act(() => {
      patchSlice('chat', { shownTextRoomId: 'r1' });
      patchSlice('messages', { shownMessages: [] });
    });
    expect(field().value).toBe('первое второе');
  });

  it('a shown room the record no longer holds keeps the field enabled and focused, with nothing to send, until the page moves on', async () => {
    const { ChannelChat } = await import('./ChannelChat');
    show('r1');
    patchSlice('compose', { drafts: { r1: 'abc' } });
    render(<><h1 {...viewHeading}>Клуб</h1><ChannelChat /></>);
    const field = () => document.querySelector('.compose input') as HTMLInputElement;
    field().focus();
    act(() => patchSlice('account', (account) => ({ bootstrap: { ...account.bootstrap!, rooms: rooms.filter((room) => room.id !== 'r1') } })));
    expect([field().disabled, document.activeElement === field(), field().value, field().placeholder]).toEqual([false, true, 'abc', 'Выберите канал, чтобы написать']);
    expect((screen.getByTitle('Отправить') as HTMLButtonElement).disabled).toBe(true);
    // No room left to show: the field is disabled and the focus goes to the view, not the body.
    act(() => patchSlice('chat', { shownTextRoomId: '' }));
    expect(field().disabled).toBe(true);
    expect(document.activeElement).toBe(screen.getByRole('heading', { level: 1 }));
  });

  it('pasted files go to the file routing and not into the field', async () => {
    const { ChannelChat } = await import('./ChannelChat');
    const { entries, unplug } = plugMockEntries();
    try {
      show('r1');
      render(<ChannelChat />);
      const file = new File(['x'], 'x.png', { type: 'image/png' });
      const pasted = fireEvent.paste(document.querySelector('.compose input')!, { clipboardData: { files: [file] } });
      expect(pasted).toBe(false);
      expect(entries.files.routeFiles).toHaveBeenCalledWith([file]);
    } finally {
      unplug();
    }
  });
});

import { IDBFactory } from 'fake-indexeddb';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DirectPanelProps } from './DirectPanel';
import type { ChatMessage, RoomPeer, User } from '../core/protocol';
import type { LocalCallState } from '../calls';
import { emitWindowEvent } from '../core/windowEvents';
import { DIRECT_MESSAGE_EVENT } from './windowEvents';
import { callHint, callMembers, callStatusLine, contactCall, volumePercent } from './callBlockModel';
import { DirectPanel, FILE_NEEDS_CALL } from './DirectPanel';
import { loadHistory } from './localStore';
import { ONE_FILE_AT_A_TIME, routeFiles } from './routeFiles';
import { routePicture } from './images/routePicture';
// The subsystem's own wiring.
import { messages } from './index';
import { routeFetch } from '../testing/fetchRouter';
import { plugMockEntries } from '../testing/store';
import { appStore, resetStore } from '../core/store';
import { registerSubsystem } from '../core/registry';

registerSubsystem(messages);

// A routed picture is recorded, not sent.
vi.mock('./images/routePicture', async (original) => ({ ...(await original<typeof import('./images/routePicture')>()), routePicture: vi.fn() }));

// The local store outlives a test, so every test is another signed-in user with histories of its own.
let me: User = { id: 'me', username: 'ann' };
let page = 0;
const bob: User = { id: 'bob', username: 'bob' };
const cat: User = { id: 'cat', username: 'cat' };
const call = (state: string, extra: Partial<LocalCallState> = {}): LocalCallState => ({ callId: 'c', sessionId: 's', state, peer: bob, ...extra });
const dm = (id: string, body = `текст ${id}`, call_id = 'd1'): ChatMessage => ({
  id, user_id: 'bob', username: 'bob', body, created_at: `2026-03-01T10:00:0${id.length}Z`, call_id,
});

describe('call block model', () => {
  it.each([
    ['ringing', 'В сети', false, 'Вызываем…'],
    ['active', 'В сети', false, 'Ожидаем подключения собеседника…'],
    ['active', 'Экран транслируется', true, 'В разговоре'],
    ['active', 'Подключение…', true, 'Ожидаем соединения · переподключаемся…'],
    ['ringing', 'Нет связи', false, 'Ожидаем соединения · переподключаемся…'],
  ])('%s with the link "%s" and a peer: %s → "%s"', (state, status, connected, line) => {
    expect(callStatusLine(call(state), status === 'В сети' || status === 'Экран транслируется', connected)).toBe(line);
  });

  it.each([
    ['ringing', true, 'ptt', 'Ожидаем ответа. Микрофон включится после принятия.'],
    ['active', true, 'ptt', 'Push-to-Talk: удерживайте клавишу или кнопку разговора'],
    ['active', true, 'vad', 'Микрофон включён · активация голосом'],
    ['active', true, 'open', 'Микрофон включён'],
    ['active', false, 'vad', 'Микрофон выключен'],
  ])('hint of %s, mic %s, mode %s', (state, mic, mode, hint) => {
    expect(callHint(call(state), mic, mode)).toBe(hint);
  });

  it.each([
    ['no members', undefined, ['me', 'bob']],
    ['two members', [bob, { id: 'me', username: 'ann' }], ['me', 'bob']],
    ['three members', [cat, { id: 'me', username: 'ann' }, bob], ['cat', 'me', 'bob']],
  ])('%s', (_name, members, ids) => {
    expect(callMembers(call('active', { members }), { id: 'me', username: 'ann' }, bob).map((member) => member.id)).toEqual(ids);
  });

  it('only the call with this contact is the contact\'s call; 0.456 is 46 %', () => {
    expect(contactCall(call('active'), bob)).not.toBeNull();
    expect(contactCall(call('active', { peer: cat }), bob)).toBeNull();
    expect(contactCall(null, bob)).toBeNull();
    expect(volumePercent(0.456)).toBe(46);
  });
});

type Reply = { status?: number; body?: unknown };

/** A server answering by "METHOD path"; `requested` lists the requests so far the same way. */
function serve(routes: Record<string, (body: unknown) => Reply | Promise<Reply>>) {
  const router = routeFetch(routes, { status: 404, body: { error: 'нет' } });
  return { requested: () => router.requests.map(({ method, path }) => `${method} ${path}`) };
}

const conversation = {
  'POST /api/direct/bob': () => ({ body: { id: 'd1' } }),
  'GET /api/direct/d1/messages': () => ({ body: { messages: [dm('a')] } }),
  'GET /api/chat/direct/d1/pins': () => ({ body: {} }),
};

function panelProps(overrides: Partial<DirectPanelProps> = {}): DirectPanelProps {
  return {
    base: 'http://server', token: 'tok', me, user: bob, session: null, mic: true, deafened: false, sharing: false, ptt: false,
    busy: false, connected: true, mode: 'open', canHelp: true, controlling: false, networkStatus: 'В сети', participants: [],
    peerVolume: () => 1, setPeerVolume: vi.fn(), onCall: vi.fn(), onEnd: vi.fn(), onMic: vi.fn(), onDeafen: vi.fn(),
    onShare: vi.fn(), onFile: vi.fn(), onFiles: vi.fn(), onHelp: vi.fn(), onAdd: vi.fn(), onPTT: vi.fn(), onError: vi.fn(),
    ...overrides,
  };
}

beforeEach(() => {
  vi.stubGlobal('indexedDB', new IDBFactory());
  page += 1;
  me = { id: `me${page}`, username: 'ann' };
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const field = () => screen.getByLabelText('Личное сообщение') as HTMLInputElement;
const bodies = () => Array.from(document.querySelectorAll('.chat-message .message-body')).map((node) => node.textContent);

/** Serves the conversation and holds each send until the test answers it, in order. */
function holdSends() {
  const answers: ((reply: Reply) => void)[] = [];
  const bodiesSent: unknown[] = [];
  const clientIds: unknown[] = [];
  serve({
    ...conversation,
    'POST /api/direct/d1/messages': (sent) => {
      const { clientId, ...body } = sent as { clientId?: unknown };
      bodiesSent.push(body);
      clientIds.push(clientId);
      return new Promise<Reply>((resolve) => { answers.push(resolve); });
    },
  });
  return { answers, bodiesSent, clientIds };
}

describe('DirectPanel', () => {
  it('opens the conversation, shows it once, and takes pushed messages of this conversation only', async () => {
    serve(conversation);
    render(<DirectPanel {...panelProps()} />);
    await waitFor(() => expect(field().disabled).toBe(false));
    expect(bodies()).toEqual(['текст a']);
    act(() => emitWindowEvent(DIRECT_MESSAGE_EVENT, dm('x', 'чужой', 'd2')));
    act(() => emitWindowEvent(DIRECT_MESSAGE_EVENT, dm('bb', 'новое')));
    act(() => emitWindowEvent(DIRECT_MESSAGE_EVENT, dm('a')));
    await waitFor(() => expect(bodies()).toEqual(['текст a', 'новое']));
  });

  it.each<[string, LocalCallState | null, string, boolean]>([
    ['outside a call it is disabled and says why', null, FILE_NEEDS_CALL, true],
    ['in a call with the contact it opens the picker', call('active'), 'Прикрепить файл', false],
  ])('the paperclip: %s', (_case, session, title, disabled) => {
    serve(conversation);
    const props = panelProps({ session });
    render(<DirectPanel {...props} />);
    const clip = screen.getByTitle(title) as HTMLButtonElement;
    fireEvent.click(clip);
    expect([clip.disabled, (props.onFile as ReturnType<typeof vi.fn>).mock.calls.length]).toEqual([disabled, disabled ? 0 : 1]);
  });

  it('a switch of contact cancels the opening: the late answer of the first changes nothing', async () => {
    let answerFirst: (reply: Reply) => void = () => undefined;
    const calls = serve({
      ...conversation,
      'POST /api/direct/cat': () => new Promise<Reply>((resolve) => { answerFirst = resolve; }),
    });
    const props = panelProps({ user: cat });
    const view = render(<DirectPanel {...props} />);
    view.rerender(<DirectPanel {...props} user={bob} />);
    await waitFor(() => expect(bodies()).toEqual(['текст a']));
    await act(async () => answerFirst({ body: { id: 'dcat' } }));
    expect(calls.requested()).not.toContain('GET /api/direct/dcat/messages');
    expect(bodies()).toEqual(['текст a']);
    expect(props.onError).not.toHaveBeenCalled();
  });

  it('a failed opening is reported and leaves the field disabled', async () => {
    serve({ 'POST /api/direct/bob': () => ({ status: 403, body: { error: 'Диалог доступен только друзьям' } }) });
    const props = panelProps();
    render(<DirectPanel {...props} />);
    await waitFor(() => expect(props.onError).toHaveBeenCalledWith('Диалог доступен только друзьям'));
    expect(screen.queryByText('Загружаем сообщения…')).toBeNull();
    expect(field().disabled).toBe(true);
  });

  it.each([['no id', {}], ['an id that is a number', { id: 7 }], ['an empty id', { id: '' }]])(
    'an opening answer with %s is refused: no scope is made of it', async (_name, body) => {
      const calls = serve({ 'POST /api/direct/bob': () => ({ body }) });
      const props = panelProps();
      render(<DirectPanel {...props} />);
      await waitFor(() => expect(props.onError).toHaveBeenCalledWith('Некорректный ответ сервера'));
      expect(calls.requested().filter((call) => call.includes('undefined') || call.includes('/7/'))).toEqual([]);
      expect(field().disabled).toBe(true);
      expect((screen.getByTitle('Отправить изображение в чат') as HTMLButtonElement).disabled).toBe(true);
    });

  it('what is typed during a send is kept; the sent text is not; the answer pushed again shows once', async () => {
    let answerSend: (reply: Reply) => void = () => undefined;
    serve({
      ...conversation,
      'POST /api/direct/d1/messages': () => new Promise<Reply>((resolve) => { answerSend = resolve; }),
    });
    render(<DirectPanel {...panelProps()} />);
    await waitFor(() => expect(field().disabled).toBe(false));
    fireEvent.change(field(), { target: { value: '  первое  ' } });
    fireEvent.submit(field().form!);
    expect((screen.getByTitle('Отправить личное сообщение') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field(), { target: { value: 'второе' } });
    const sent = { ...dm('ccc', 'первое'), user_id: me.id, username: 'ann' };
    await act(async () => answerSend({ body: { message: sent } }));
    await waitFor(() => expect(bodies()).toEqual(['текст a', 'первое']));
    expect(field().value).toBe('второе');
    act(() => emitWindowEvent(DIRECT_MESSAGE_EVENT, sent));
    await waitFor(async () => expect((await loadHistory(me.id, 'dm:d1')).map((known) => known.id)).toEqual(['a', 'ccc']));
    expect(bodies()).toEqual(['текст a', 'первое']);
  });

  it.each([
    ['typed after it', 'первое', 'первое дальше', ' дальше', 'дальше'],
    ['typed after its outer blanks', '  первое  ', '  первое  дальше', 'дальше', 'дальше'],
    ['the whole field replaced', 'первое', 'второе', 'второе', 'второе'],
    ['the sent text itself edited', 'первое', 'перво дальше', 'перво дальше', 'перво дальше'],
  ])('a send takes the sent text out of the field and keeps what was %s; the next Enter sends only that', async (_name, draft, typed, kept, next) => {
    const { answers, bodiesSent } = holdSends();
    render(<DirectPanel {...panelProps()} />);
    await waitFor(() => expect(field().disabled).toBe(false));
    fireEvent.change(field(), { target: { value: draft } });
    fireEvent.submit(field().form!);
    await waitFor(() => expect(answers).toHaveLength(1));
    fireEvent.change(field(), { target: { value: typed } });
    await act(async () => answers[0]!({ body: { message: { ...dm('ccc', draft.trim()), user_id: me.id, username: 'ann' } } }));
    await waitFor(() => expect(bodies()).toEqual(['текст a', draft.trim()]));
    expect(field().value).toBe(kept);
    await waitFor(() => expect((screen.getByTitle('Отправить личное сообщение') as HTMLButtonElement).disabled).toBe(false));
    fireEvent.submit(field().form!);
    await waitFor(() => expect(answers).toHaveLength(2));
    expect(bodiesSent).toEqual([{ body: draft.trim() }, { body: next }]);
  });

  it.each([
    ['the first arrives', true, [{ body: 'первое' }, { body: 'второе' }], ''],
    ['the first fails', false, [{ body: 'первое' }], 'первоевторое'],
  ])('an Enter during a send sends its text once %s, and only then', async (_name, arrives, sent, left) => {
    const { answers, bodiesSent } = holdSends();
    const props = panelProps();
    render(<DirectPanel {...props} />);
    await waitFor(() => expect(field().disabled).toBe(false));
    fireEvent.change(field(), { target: { value: 'первое' } });
    fireEvent.submit(field().form!);
    await waitFor(() => expect(answers).toHaveLength(1));
    fireEvent.change(field(), { target: { value: 'первоевторое' } });
    fireEvent.submit(field().form!);
    expect(bodiesSent).toHaveLength(1);
    await act(async () => answers[0]!(arrives
      ? { body: { message: { ...dm('ccc', 'первое'), user_id: me.id, username: 'ann' } } }
      : { status: 500, body: { error: 'сбой' } }));
    if (arrives) {
      await waitFor(() => expect(answers).toHaveLength(2));
      await act(async () => answers[1]!({ body: { message: { ...dm('dddd', 'второе'), user_id: me.id, username: 'ann' } } }));
      await waitFor(() => expect(bodies()).toEqual(['текст a', 'первое', 'второе']));
    } else {
      await waitFor(() => expect(props.onError).toHaveBeenCalledWith('сбой'));
    }
    expect(bodiesSent).toEqual(sent);
    await waitFor(() => expect(field().value).toBe(left));
  });

  it('a text sent again after a failed send goes under its id; a changed text and the next one under ids of their own', async () => {
    const { answers, clientIds } = holdSends();
    const props = panelProps();
    render(<DirectPanel {...props} />);
    await waitFor(() => expect(field().disabled).toBe(false));
    const sendAndAnswer = async (text: string, reply: Reply) => {
      const sends = clientIds.length;
      fireEvent.change(field(), { target: { value: text } });
      fireEvent.submit(field().form!);
      await waitFor(() => expect(answers).toHaveLength(sends + 1));
      await act(async () => answers[sends]!(reply));
      // Failed, the send ends with its text kept; answered, with the field emptied.
      await waitFor(() => expect((screen.getByTitle('Отправить личное сообщение') as HTMLButtonElement).disabled).toBe(reply.status === undefined));
    };
    const failed: Reply = { status: 500, body: { error: 'сбой' } };
    await sendAndAnswer('раз', failed);
    await sendAndAnswer(' раз ', { body: { message: { ...dm('m1', 'раз'), user_id: me.id, username: 'ann' } } });
    await sendAndAnswer('раз', failed);
    await sendAndAnswer('раз!', failed);
    expect(clientIds.every((id) => typeof id === 'string' && /^[0-9a-f]{32}$/.test(id))).toBe(true);
    expect([clientIds[1], clientIds[2], clientIds[3]].map((id) => id === clientIds[0])).toEqual([true, false, false]);
    expect(clientIds[3]).not.toBe(clientIds[2]);
  });

  it('a text answered as a message deleted since leaves the field, and the deleted message the list', async () => {
    const { answers } = holdSends();
    render(<DirectPanel {...panelProps()} />);
    await waitFor(() => expect(bodies()).toEqual(['текст a']));
    fireEvent.change(field(), { target: { value: 'текст a' } });
    fireEvent.submit(field().form!);
    await waitFor(() => expect(answers).toHaveLength(1));
    await act(async () => answers[0]!({ body: { deletedId: 'a' } }));
    await waitFor(() => expect(field().value).toBe(''));
    expect(bodies()).toEqual([]);
    expect(await loadHistory(me.id, 'dm:d1')).toEqual([]);
  });

  it('a sent draft is cleared when nothing was typed meanwhile; a failed send keeps it', async () => {
    let refuse = true;
    serve({
      ...conversation,
      'POST /api/direct/d1/messages': () => (refuse ? { status: 500, body: { error: 'сбой' } } : { body: { message: dm('ok', 'привет') } }),
    });
    const props = panelProps();
    render(<DirectPanel {...props} />);
    await waitFor(() => expect(field().disabled).toBe(false));
    fireEvent.change(field(), { target: { value: 'привет' } });
    fireEvent.submit(field().form!);
    await waitFor(() => expect(props.onError).toHaveBeenCalledWith('сбой'));
    expect(field().value).toBe('привет');
    refuse = false;
    fireEvent.submit(field().form!);
    await waitFor(() => expect(field().value).toBe(''));
  });

  it('shows the call block only for a call with this contact; the controls follow the props', async () => {
    serve(conversation);
    const peer: RoomPeer = { id: 'bob', username: 'bob', device: 'web' };
    const props = panelProps({ session: call('active'), participants: [peer], peerVolume: () => 0.456, mode: 'ptt' });
    const view = render(<DirectPanel {...props} />);
    expect(screen.getByRole('status').textContent).toBe('В разговоре');
    expect(screen.getByText('Громкость · 46%')).toBeTruthy();
    // Chromium 102 has no :has(): the tile of a peer carries its own class for the tint.
    expect(Array.from(document.querySelectorAll('.call-member')).map((tile) => tile.className))
      .toEqual(['call-member', 'call-member peer-member']);
    // Nor for the panel that holds a call, which a short window folds.
    expect(document.querySelector('section')!.className).toBe('direct-panel with-call');
    fireEvent.change(screen.getByLabelText('Громкость bob'), { target: { value: '30' } });
    expect(props.setPeerVolume).toHaveBeenCalledWith('bob', 0.3);
    expect((screen.getByTitle('Позвонить bob') as HTMLButtonElement).disabled).toBe(true);
    const titles = Array.from(document.querySelectorAll('.call-controls button')).map((button) => button.getAttribute('title'));
    expect(titles).toEqual(['Выключить микрофон', 'Выключить звук', 'Показать экран', 'Запросить удалённое управление', 'Передать файл', 'Добавить участников', 'Завершить звонок']);
    for (const [title, callback] of [['Показать экран', props.onShare], ['Запросить удалённое управление', props.onHelp], ['Передать файл', props.onFile], ['Добавить участников', props.onAdd], ['Завершить звонок', props.onEnd]] as const) {
      fireEvent.click(screen.getByTitle(title));
      expect(callback).toHaveBeenCalledTimes(1);
    }
    view.rerender(<DirectPanel {...props} session={call('ringing')} networkStatus="Нет связи" />);
    expect(screen.getByRole('status').textContent).toBe('Ожидаем соединения · переподключаемся…');
    expect((screen.getByTitle('Выключить микрофон') as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByTitle('Отменить вызов') as HTMLButtonElement).disabled).toBe(false);
    expect(screen.queryByText('Удерживать для разговора')).toBeNull();
    view.rerender(<DirectPanel {...props} session={call('active', { peer: cat })} />);
    expect(document.querySelector('.direct-call')).toBeNull();
    expect(document.querySelector('section')!.className).toBe('direct-panel');
  });

  it('push-to-talk ends on a release outside the button and on a lost capture', () => {
    serve(conversation);
    const props = panelProps({ session: call('active'), mode: 'ptt' });
    render(<DirectPanel {...props} />);
    const button = screen.getByText('Удерживать для разговора');
    fireEvent.pointerDown(button, { pointerId: 1 });
    fireEvent.lostPointerCapture(button, { pointerId: 1 });
    expect(vi.mocked(props.onPTT).mock.calls).toEqual([[true], [false]]);
  });

  it('a drop of files goes to onFiles; dragged text is left alone', () => {
    serve(conversation);
    const props = panelProps();
    render(<DirectPanel {...props} />);
    const panel = document.querySelector('.direct-panel')!;
    const files = [new File(['a'], 'a.txt'), new File(['b'], 'b.txt'), new File(['c'], 'c.txt')];
    const text = fireEvent.dragOver(panel, { dataTransfer: { types: ['text/plain'], files: [] } });
    expect(text).toBe(true);
    expect(fireEvent.dragOver(panel, { dataTransfer: { types: ['Files'], files } })).toBe(false);
    fireEvent.drop(panel, { dataTransfer: { types: ['Files'], files } });
    expect(props.onFiles).toHaveBeenCalledWith(files);
  });
});

describe('routeFiles', () => {
  it.each([
    ['two files', [new File(['a'], 'a.png', { type: 'image/png' }), new File(['b'], 'b.txt')], 'toast'],
    ['one picture', [new File(['a'], 'a.png', { type: 'image/png' })], 'picture'],
    ['one other file', [new File(['a'], 'a.txt', { type: 'text/plain' })], 'offer'],
    ['one picture of another type', [new File(['GIF89a'], 'a.gif', { type: 'image/gif' })], 'offer'],
    ['nothing', [], 'none'],
  ])('%s', (_name, files, where) => {
    resetStore();
    const { entries, unplug } = plugMockEntries();
    const route = vi.mocked(routePicture);
    route.mockClear();
    try {
      routeFiles(files);
      expect(appStore.getState().notice.toast).toBe(where === 'toast' ? ONE_FILE_AT_A_TIME : '');
      expect(route.mock.calls).toEqual(where === 'picture' ? [[files[0]]] : []);
      expect(vi.mocked(entries.files.offerFile).mock.calls).toEqual(where === 'offer' ? [[files[0]]] : []);
    } finally {
      unplug();
    }
  });
});

import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultServerEndpoint } from '../../core/api';
import type { Bootstrap, ChatMessage } from '../../core/protocol';
import { appStore, patchSlice, resetStore } from '../../core/store';
import { onWindowEvent } from '../../core/windowEvents';
import { DIRECT_MESSAGE_EVENT } from '../windowEvents';
import { registerSubsystem } from '../../core/registry';
import { loadHistory } from '../localStore';
import { messagesSlice } from '../shownList';
import { sendChatImage } from './prepare';
import { NO_CHAT_REFUSAL, routePicture } from './routePicture';

vi.mock('./prepare', async (original) => ({ ...(await original<typeof import('./prepare')>()), sendChatImage: vi.fn() }));

const send = vi.mocked(sendChatImage);
const picture = new File([new Uint8Array(8)], 'a.png', { type: 'image/png' });
const message = (scope: Partial<ChatMessage>): ChatMessage => ({
  id: 'm1', user_id: 'me', username: 'ann', body: 'Изображение', created_at: '2026-06-01T12:00:00.000Z', image_id: 'i1', ...scope,
});
const bootstrap = { user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], rooms: [], communities: [], calls: [] } as Bootstrap;

let fetch: ReturnType<typeof vi.fn>;
// The shown list is the messages subsystem's.
registerSubsystem({ name: 'shown-list', slices: [messagesSlice] });

beforeEach(() => {
  vi.stubGlobal('indexedDB', new IDBFactory());
  resetStore();
  patchSlice('account', { sessionToken: 'tok', bootstrap });
  fetch = vi.fn(async () => new Response(JSON.stringify({ id: 'c1' })));
  vi.stubGlobal('fetch', fetch);
  send.mockReset();
});

afterEach(() => vi.unstubAllGlobals());

describe('a picture routed to the shown chat', () => {
  it('into the shown direct conversation: opened by the contact, sent there, handed to the panel', async () => {
    patchSlice('ui', { homeView: true, directContact: { id: 'u/2', username: 'bob' } });
    patchSlice('chat', { shownTextRoomId: 'r1' });
    const sent = message({ call_id: 'c1' });
    send.mockResolvedValue(sent);
    const seen: ChatMessage[] = [];
    const stop = onWindowEvent(DIRECT_MESSAGE_EVENT, (detail) => seen.push(detail));
    await routePicture(picture);
    stop();
    expect(fetch.mock.calls[0]![0]).toBe(`${defaultServerEndpoint}/api/direct/u%2F2`);
    expect(send).toHaveBeenCalledWith(defaultServerEndpoint, 'tok', 'direct:c1', picture);
    expect(seen).toEqual([sent]);
  });

  it.each([
    ['still shown', 'r1', true],
    ['left meanwhile', 'r2', false],
  ])('into the shown room: merged into its history, shown when the room is %s', async (_name, shownAfter, shown) => {
    patchSlice('chat', { shownTextRoomId: 'r1' });
    const sent = message({ room_id: 'r1' });
    send.mockImplementation(async () => {
      patchSlice('chat', { shownTextRoomId: shownAfter });
      return sent;
    });
    await routePicture(picture);
    expect(send).toHaveBeenCalledWith(defaultServerEndpoint, 'tok', 'room:r1', picture);
    expect(await loadHistory('me', 'r1')).toEqual([sent]);
    expect(appStore.getState().messages.shownMessages).toEqual(shown ? [sent] : []);
  });

  it.each([
    ['no chat is shown', '', () => undefined, `${NO_CHAT_REFUSAL}`],
    ['the picture is refused', 'r1', () => send.mockRejectedValue(new Error('Выберите PNG, JPEG или WebP')), 'Выберите PNG, JPEG или WebP'],
    ['the conversation cannot be opened', 'r1', () => {
      patchSlice('ui', { homeView: true, directContact: { id: 'u2', username: 'bob' } });
      fetch.mockResolvedValue(new Response(JSON.stringify({ error: 'Диалог доступен только друзьям' }), { status: 403 }));
    }, 'Диалог доступен только друзьям'],
  ])('%s: the failure is a notice', async (_name, shownTextRoomId, arrange, text) => {
    patchSlice('chat', { shownTextRoomId });
    arrange();
    await routePicture(picture);
    expect(appStore.getState().notice.toast).toBe(text);
  });
});

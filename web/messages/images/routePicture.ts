// A single picture pasted, dropped or picked: into the shown direct conversation, else into
// the shown room's chat. Several may be under way at once.
import { apiRequest, defaultServerEndpoint, errorText, pathId } from '../../core/api';
import { notify } from '../../core/activity';
import type { ChatMessage } from '../../core/protocol';
import { appStore } from '../../core/store';
import { emitWindowEvent } from '../../core/windowEvents';
import { DIRECT_MESSAGE_EVENT } from '../windowEvents';
import { historyKeyOfScope, mergeHistory } from '../localStore';
import { showMessages } from '../shownList';
import { sendChatImage } from './prepare';

export const NO_CHAT_REFUSAL = 'Откройте чат для отправки изображения';

async function scopeOfShownChat(token: string): Promise<string> {
  const { ui, chat } = appStore.getState();
  if (ui.homeView && ui.directContact !== null) {
    const answer = await apiRequest<{ id?: unknown }>(
      defaultServerEndpoint, `/api/direct/${pathId(ui.directContact.id)}`, token, {},
    );
    if (typeof answer.id !== 'string' || answer.id === '') throw new Error('Некорректный ответ сервера');
    return `direct:${answer.id}`;
  }
  if (chat.shownTextRoomId !== '') return `room:${chat.shownTextRoomId}`;
  throw new Error(NO_CHAT_REFUSAL);
}

async function deliver(scope: string, message: ChatMessage): Promise<void> {
  if (scope.startsWith('direct:')) {
    emitWindowEvent(DIRECT_MESSAGE_EVENT, message);
    return;
  }
  const roomId = historyKeyOfScope(scope);
  const userId = appStore.getState().account.bootstrap?.user.id;
  if (userId === undefined) return;
  const merged = await mergeHistory(userId, roomId, [message]);
  const now = appStore.getState();
  if (now.account.bootstrap?.user.id === userId && now.chat.shownTextRoomId === roomId) showMessages(merged);
}

/** Sends one picture file to the shown chat; every failure becomes a notice. */
export async function routePicture(file: File): Promise<void> {
  try {
    const token = appStore.getState().account.sessionToken;
    const scope = await scopeOfShownChat(token);
    const message = await sendChatImage(defaultServerEndpoint, token, scope, file);
    await deliver(scope, message);
  } catch (failure) {
    notify(errorText(failure));
  }
}

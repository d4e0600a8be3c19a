// Sending the shown room's draft over the realtime session. The message shows once the server
// echoes it; a draft whose frame did not go out stays in the field, and one whose link was
// lost before the echo goes back into its own room's field once the room's fresh history shows
// that the server did not get it either. A page another page took over says so instead.
import type { FormEvent } from 'react';
import { notify } from '../core/activity';
import type { RealtimeSession } from '../core/session';
import { DUPLICATE_SESSION_TEXT } from '../core/sessionEvents';
import { appStore } from '../core/store';
import { appendDraft, draftOf, setDraft } from './composeSlice';

export const NO_LINK = 'Нет связи';
export const MAYBE_STORED = 'Возможно, уже отправлено: проверьте историю канала';

export function sendChannelMessage(event: FormEvent<HTMLFormElement>): void {
  event.preventDefault();
  const state = appStore.getState();
  const roomId = state.chat.shownTextRoomId;
  const text = draftOf(state.compose, roomId).trim();
  if (text === '') {
    setDraft(roomId, '');
    return;
  }
  const session = state.link.session;
  // A room the session no longer shows (it went, and the page is moving on) takes nothing: the
  // text stays and moves with the field, never out into the room the session shows instead.
  if (session && session.displayRoomId() !== roomId) return;
  if (session?.sendChat(text, (doubtful) => giveBack(session, roomId, text, doubtful)) !== true) {
    notify(session?.duplicateSession ? DUPLICATE_SESSION_TEXT : NO_LINK);
    return;
  }
  setDraft(roomId, '');
}

/**
 * Appends a lost message to its room's field, so several come back in the order sent; a session
 * another page took over leaves its own notice to say why. A text the server may have stored
 * after all comes back marked so (`MAYBE_STORED`).
 */
function giveBack(session: RealtimeSession, roomId: string, text: string, doubtful: boolean): void {
  appendDraft(roomId, text, doubtful);
  if (!session.duplicateSession) notify(NO_LINK);
}

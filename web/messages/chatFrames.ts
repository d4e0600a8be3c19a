// The server's chat frames: into the local histories, each merge stored and shown when its
// room is the one displayed, and the changes and direct messages told to the views that show
// them. A voice room just joined shows its stored chat.
import type { ChatMessage } from '../core/protocol';
import type { FrameHandlers, SessionEventHandlers } from '../core/registry';
import { appStore, patchSlice } from '../core/store';
import { emitWindowEvent } from '../core/windowEvents';
import { historyKeyOfScope, loadHistory, markDeleted, mergeHistory } from './localStore';
import { showMessages } from './shownList';
import { CHAT_CHANGED_EVENT, DIRECT_MESSAGE_EVENT } from './windowEvents';

const currentSession = () => appStore.getState().link.session;

type Session = NonNullable<ReturnType<typeof currentSession>>;

// Per room: the messages that came while that room's merge was under way. They go into the
// store together, in one merge after it, so a busy room costs one read and write per burst.
const heldMessages = new Map<string, { session: Session; messages: ChatMessage[] }>();

function runMerge(session: Session, roomId: string, messages: ChatMessage[]): void {
  const held = { session, messages: [] as ChatMessage[] };
  heldMessages.set(roomId, held);
  void mergeHistory(session.me.id, roomId, messages).then((merged) => {
    if (currentSession() === session && session.displayRoomId() === roomId) showMessages(merged);
  }, () => undefined).then(() => {
    if (heldMessages.get(roomId) === held) heldMessages.delete(roomId);
    if (held.messages.length > 0) runMerge(session, roomId, held.messages);
  });
}

/** Merges into one room's local history and shows the result if that room is still displayed. */
function mergeAndShow(roomId: string, messages: ChatMessage[]): void {
  const session = currentSession();
  if (!session) return;
  const running = heldMessages.get(roomId);
  if (running?.session === session) running.messages.push(...messages);
  else runMerge(session, roomId, messages);
}

export const chatFrames: FrameHandlers = {
  'chat.history': (frame) => mergeAndShow(frame.roomId, frame.messages),
  'chat.message': (frame) => {
    const target = frame.message?.room_id || currentSession()?.roomId || '';
    if (target !== '') mergeAndShow(target, [frame.message]);
  },
  'chat.changed': (frame) => {
    emitWindowEvent(CHAT_CHANGED_EVENT, frame);
    const session = currentSession();
    if (!session || frame.action !== 'delete') return;
    const key = historyKeyOfScope(frame.scope);
    void markDeleted<ChatMessage>(session.me.id, key, [frame.messageId]).then((remaining) => {
      if (currentSession() === session && session.displayRoomId() === key) showMessages(remaining);
    }, () => undefined);
  },
  'direct.message': (frame) => emitWindowEvent(DIRECT_MESSAGE_EVENT, frame.message),
};

/** Shows the stored chat of the voice room, unless the page shows another chat by then. */
function showRoomHistory(roomId: string): void {
  const session = currentSession();
  if (!session) return;
  void loadHistory(session.me.id, roomId).then((history) => {
    if (currentSession() === session && session.displayRoomId() === roomId) patchSlice('messages', { shownMessages: history });
  }, () => undefined);
}

/**
 * The joined room is in the store at voice.joining; the session joins it after the event. Its
 * chat shown again from a text channel (the user's choice, or the channel gone) shows its own.
 */
export const chatEvents: SessionEventHandlers = {
  'voice.joining': () => showRoomHistory(appStore.getState().room.voiceRoomId),
  'chat.shown': ({ roomId }) => {
    if (roomId !== '' && currentSession()?.roomId === roomId) showRoomHistory(roomId);
  },
};

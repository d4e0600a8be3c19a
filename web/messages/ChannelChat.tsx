// The channel chat view: the shown room's heading, its message list and the compose form.
import { useLayoutEffect, useRef, type ClipboardEvent } from 'react';
import { Headphones, Send } from 'lucide-react';
import { notify } from '../core/activity';
import { defaultServerEndpoint } from '../core/api';
import { landFocus, messageField } from '../core/dialog/focusLanding';
import type { ChatMessage, Room } from '../core/protocol';
import { entries } from '../core/registry';
import { appStore, patchSlice, useAppState } from '../core/store';
import { communityRights } from '../communities';
import { ChatMessages } from './ChatMessages';
import { draftOf, setDraft } from './composeSlice';
import { useListEnd } from './listEnd';
import { mergeHistory } from './localStore';
import { MAYBE_STORED, sendChannelMessage } from './sendChannelMessage';
import { showMessages } from './shownList';

export const MAX_MESSAGE_LENGTH = 2000;
export const NO_CHANNEL_PLACEHOLDER = 'Выберите канал, чтобы написать';

/** Files on the clipboard go to the file routing instead of the field. */
export function pasteFiles(event: ClipboardEvent<HTMLElement>, route: (files: File[]) => void): void {
  const files = Array.from(event.clipboardData?.files ?? []);
  if (files.length === 0) return;
  event.preventDefault();
  route(files);
}

function removeShown(ids: string[]): void {
  const gone = new Set(ids);
  patchSlice('messages', (slice) => ({ shownMessages: slice.shownMessages.filter((message) => !gone.has(message.id)) }));
}

/** Merges a picture just sent into its room; shown only while that room still is. */
function mergeSentPicture(room: Room, message: ChatMessage): void {
  const me = appStore.getState().account.bootstrap?.user;
  if (!me) return;
  void mergeHistory(me.id, room.id, [message]).then((merged) => {
    if (appStore.getState().link.session?.displayRoomId() === room.id) showMessages(merged);
  }, () => undefined);
}

export function ChannelChat() {
  const bootstrap = useAppState((state) => state.account.bootstrap);
  const token = useAppState((state) => state.account.sessionToken);
  const contacts = useAppState((state) => state.account.contacts);
  const roomPeers = useAppState((state) => state.room.roomPeers);
  const shownTextRoomId = useAppState((state) => state.chat.shownTextRoomId);
  const shownMessages = useAppState((state) => state.messages.shownMessages);
  const draft = useAppState((state) => draftOf(state.compose, state.chat.shownTextRoomId));
  const doubtful = useAppState((state) => state.compose.doubtful[state.chat.shownTextRoomId] === true);
  const endRef = useListEnd(shownMessages);
  const fieldRef = useRef<HTMLInputElement>(null);
  // The field stays enabled while a room is shown, also while a fresh record already lacks it
  // and the page is moving on, so keys typed then reach it and move with its text. Disabled with
  // no room left, it hands the focus to the view, never to the page's body.
  const disabled = shownTextRoomId === '';
  useLayoutEffect(() => {
    if (disabled && document.activeElement === fieldRef.current) landFocus();
  }, [disabled]);

  const textRoom = bootstrap?.rooms.find((room) => room.id === shownTextRoomId) ?? null;
  const title = textRoom?.name || 'Выберите канал';
  const community = textRoom && !textRoom.call_id
    ? bootstrap?.communities.find((known) => known.id === textRoom.community_id)
    : undefined;

  return (
    <>
      <section className="chat">
        <div className="chat-top">
          <div className="chat-icon"><Headphones size={27} /></div>
          <h2>{textRoom ? `Канал «${title}»` : 'Выберите канал или создайте свой сервер'}</h2>
          <p>
            {textRoom?.call_id ? 'История этого звонка хранится на устройстве.' : 'Текст на сервере хранится 10 дней.'}
            {' Голос, видео и файлы — между участниками.'}
          </p>
        </div>
        {textRoom && bootstrap && (
          <ChatMessages
            key={textRoom.id}
            messages={shownMessages}
            scope={`room:${textRoom.id}`}
            base={defaultServerEndpoint}
            token={token}
            me={bootstrap.user}
            users={[...contacts, ...roomPeers]}
            moderator={communityRights(community).messages}
            onDeleted={removeShown}
            onError={notify}
            onImage={(message) => mergeSentPicture(textRoom, message)}
          />
        )}
        <div ref={endRef} />
      </section>
      <form className="compose" onSubmit={sendChannelMessage} onPaste={(event) => pasteFiles(event, (files) => entries().files?.routeFiles?.(files))}>
        {doubtful && <small className="compose-note" id="compose-note">{MAYBE_STORED}</small>}
        <input
          ref={fieldRef}
          {...messageField}
          aria-describedby={doubtful ? 'compose-note' : undefined}
          value={draft}
          disabled={disabled}
          maxLength={MAX_MESSAGE_LENGTH}
          placeholder={textRoom ? `Сообщение в #${title}` : NO_CHANNEL_PLACEHOLDER}
          onChange={(event) => setDraft(shownTextRoomId, event.target.value)}
        />
        <button type="submit" title="Отправить" disabled={!textRoom || draft.trim() === ''}>
          <Send size={19} />
        </button>
      </form>
    </>
  );
}

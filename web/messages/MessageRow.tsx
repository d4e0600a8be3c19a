// One message of a list. Memoised by its props, so a new message at the end of a long list
// renders one row, not all of them.
import { memo, type MouseEvent } from 'react';
import { Pin as PinIcon } from 'lucide-react';
import { shouldHandleContextMenu } from '../core/contextMenu';
import type { ChatMessage, User } from '../core/protocol';
import { Avatar } from '../communities/people';
import { messageTime } from './formatting';
import { ChatImage } from './images/ChatImage';
import { shownBody } from './scope';

/** A known person whose avatar a message's author gets: a user, a contact or a room peer. */
export type Author = Pick<User, 'id' | 'username'> & Partial<User>;

export interface MessageRowProps {
  message: ChatMessage;
  /** The known record of the author; without one the message's own name stands in. */
  author: Author | undefined;
  pinned: boolean;
  base: string;
  token: string;
  onMenu: (message: ChatMessage, x: number, y: number) => void;
}

/** The menu opened by the more button starts 240 pixels left of its right edge. */
export const MENU_WIDTH = 240;

export const MessageRow = memo(function MessageRow({ message, author, pinned, base, token, onMenu }: MessageRowProps) {
  const openAtButton = (event: MouseEvent<HTMLButtonElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    onMenu(message, box.right - MENU_WIDTH, box.bottom);
  };
  const openAtPointer = (event: MouseEvent<HTMLDivElement>) => {
    if (shouldHandleContextMenu(event)) onMenu(message, event.clientX, event.clientY);
  };
  // The more button's icon is the sheet's (chat.css): seen only on the row hovered or focused, it
  // draws no elements of its own, which every row of a full channel would.
  return (
    <div className="chat-message" onContextMenu={openAtPointer}>
      <Avatar user={author ?? { id: message.user_id, username: message.username }} />
      <div className="message-content">
        <div className="chat-author">
          <b>{message.username}</b>
          <time>{messageTime(message.created_at)}</time>
          {pinned && <PinIcon size={12} aria-label="Закреплено" />}
        </div>
        <div className="message-body">{shownBody(message)}</div>
        {message.image_id && (
          <ChatImage key={message.image_id} id={message.image_id} created={message.created_at} base={base} token={token} />
        )}
      </div>
      <button type="button" className="message-more" title="Действия с сообщением" aria-haspopup="menu" onClick={openAtButton} />
    </div>
  );
});

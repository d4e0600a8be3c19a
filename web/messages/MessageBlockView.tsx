// One block of a message list. Memoised by its props: while its messages, the people, the pins
// and the session stay the same objects, a render of the list does not visit its rows.
import { memo } from 'react';
import type { ChatMessage, User } from '../core/protocol';
import type { MessageBlock } from './messageBlocks';
import { MessageRow, type Author, type MessageRowProps } from './MessageRow';

export interface MessageBlockViewProps extends Pick<MessageRowProps, 'base' | 'token' | 'onMenu'> {
  block: MessageBlock<ChatMessage>;
  me: User;
  users: readonly Author[];
  pinnedIds: ReadonlySet<string>;
}

export const MessageBlockView = memo(function MessageBlockView({ block, me, users, pinnedIds, base, token, onMenu }: MessageBlockViewProps) {
  return (
    <div className="chat-block">
      {block.messages.map((message) => (
        <MessageRow
          key={message.id}
          message={message}
          author={message.user_id === me.id ? me : users.find((user) => user.id === message.user_id)}
          pinned={pinnedIds.has(message.id)}
          base={base}
          token={token}
          onMenu={onMenu}
        />
      ))}
    </div>
  );
});

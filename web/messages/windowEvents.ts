// The messages subsystem's window events: what the server says of messages, for the views
// that show them.
import type { ChatMessage, ServerFrameOf } from '../core/protocol';

export const CHAT_CHANGED_EVENT = 'quorvane-chat-changed';
export const DIRECT_MESSAGE_EVENT = 'quorvane-direct-message';

declare module '../core/windowEvents' {
  interface WindowEventDetails {
    [CHAT_CHANGED_EVENT]: ServerFrameOf<'chat.changed'>;
    [DIRECT_MESSAGE_EVENT]: ChatMessage;
  }
}

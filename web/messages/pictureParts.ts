// Where the chat's pictures plug into the message lists and the file routing: sending one into
// a scope, drawing one inside a message or a pin, and routing one picked, pasted or dropped
// picture. The subsystem fills these entries when it registers; without them the lists show
// no picture button and draw no picture, and a routed picture is not sent.
import type { ComponentType } from 'react';
import type { ChatMessage } from '../core/protocol';
import type { ChatImageProps } from './images/ChatImage';

export interface PictureEntries {
  /** Resolves with the stored image message or rejects with the failure. */
  send(base: string, token: string, scope: string, file: File): Promise<ChatMessage>;
  View: ComponentType<ChatImageProps>;
  /** The picture branch of the file routing: one picture into the open conversation. */
  route(file: File): void;
}

declare module '../core/entries' {
  interface Entries {
    pictures: PictureEntries;
  }
}

// The channel view's shown message list, the messages subsystem's own. It is patched, not
// replaced: a message equal to the shown one of its id keeps the shown object, so its memoised
// row does not render again. A list read back from the local store may hold new objects.
import type { ChatMessage } from '../core/protocol';
import type { SessionEventHandlers } from '../core/registry';
import { patchSlice, type SliceSpec } from '../core/store';
import { sameValue } from './sameValue';

export interface MessagesSlice {
  /** The messages of the shown channel or joined voice room. */
  shownMessages: ChatMessage[];
}

declare module '../core/store' {
  interface SubsystemSlices {
    messages: MessagesSlice;
  }
}

export const messagesSlice: SliceSpec<'messages'> = { key: 'messages', initial: () => ({ shownMessages: [] }) };

/** `next`, each message equal to the shown message with its id replaced by that shown object. */
export function keepShown<T extends { readonly id?: unknown }>(shown: readonly T[], next: readonly T[]): T[] {
  const byId = new Map<unknown, T>();
  for (const message of shown) byId.set(message.id, message);
  return next.map((message) => {
    const kept = byId.get(message.id);
    return kept !== undefined && sameValue(kept, message) ? kept : message;
  });
}

/** Makes `messages` the channel view's list, keeping the shown objects of unchanged messages. */
export function showMessages(messages: readonly ChatMessage[]): void {
  patchSlice('messages', (slice) => ({ shownMessages: keepShown(slice.shownMessages, messages) }));
}

export function clearShown(): void {
  patchSlice('messages', { shownMessages: [] });
}

/** Another chat is shown, or the voice room whose chat was shown is gone: its messages go. */
export const shownListEvents: SessionEventHandlers = {
  'chat.shown': clearShown,
  'voice.cleared': clearShown,
};

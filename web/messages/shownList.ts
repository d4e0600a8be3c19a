// The shown message list is patched, not replaced: a message equal to the shown one of its id
// keeps the shown object, so its memoised row does not render again. Lists read back from the
// local store are new objects every time.
import type { ChatMessage } from '../core/protocol';
import { patchSlice } from '../core/store';

/** Equal as stored values: the same primitives, lists and records all the way down. */
function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.prototype.hasOwnProperty.call(b, key)
    && sameValue((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}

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
  patchSlice('chat', (chat) => ({ shownMessages: keepShown(chat.shownMessages, messages) }));
}

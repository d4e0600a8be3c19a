// The channel compose field's text, one per room and kept in the store so it outlives the view:
// a message given back after a lost link goes into its own room's field, whichever room is
// shown then, so the next Enter never posts it into another one.
import type { SessionEventHandlers } from '../core/registry';
import { appStore, patchSlice, type SliceSpec } from '../core/store';

export interface ComposeSlice {
  /** The field's text by room id; a room without an entry has an empty field. */
  drafts: Record<string, string>;
  /** Rooms whose field holds a text given back that the server may have stored after all. */
  doubtful: Record<string, boolean>;
}

declare module '../core/store' {
  interface SubsystemSlices {
    compose: ComposeSlice;
  }
}

export const composeSlice: SliceSpec<'compose'> = { key: 'compose', initial: () => ({ drafts: {}, doubtful: {} }) };

export const draftOf = (compose: ComposeSlice, roomId: string): string => compose.drafts[roomId] ?? '';

/** An emptied field holds no doubtful text any more. */
export function setDraft(roomId: string, text: string): void {
  patchSlice('compose', (compose) => ({
    drafts: { ...compose.drafts, [roomId]: text },
    doubtful: text === '' ? { ...compose.doubtful, [roomId]: false } : compose.doubtful,
  }));
}

/**
 * Adds text after what the room's field holds, so texts come back in the order they went;
 * `doubtful` marks the field until it is sent or emptied.
 */
export function appendDraft(roomId: string, text: string, doubtful = false): void {
  const draft = draftOf(appStore.getState().compose, roomId);
  setDraft(roomId, draft === '' ? text : `${draft} ${text}`);
  if (doubtful) patchSlice('compose', (compose) => ({ doubtful: { ...compose.doubtful, [roomId]: true } }));
}

/** What was typed in a channel that went waits in the field of the chat shown instead. */
export const composeEvents: SessionEventHandlers = {
  'channel.left': ({ roomId, nextRoomId }) => {
    const text = draftOf(appStore.getState().compose, roomId);
    if (text === '') return;
    setDraft(roomId, '');
    appendDraft(nextRoomId, text);
  },
};

// The channel compose field's text, one per room and kept in the store so it outlives the view:
// a message given back after a lost link goes into its own room's field, whichever room is
// shown then, so the next Enter never posts it into another one.
import { patchSlice, type SliceSpec } from '../core/store';

export interface ComposeSlice {
  /** The field's text by room id; a room without an entry has an empty field. */
  drafts: Record<string, string>;
}

declare module '../core/store' {
  interface SubsystemSlices {
    compose: ComposeSlice;
  }
}

export const composeSlice: SliceSpec<'compose'> = { key: 'compose', initial: () => ({ drafts: {} }) };

export const draftOf = (compose: ComposeSlice, roomId: string): string => compose.drafts[roomId] ?? '';

export function setDraft(roomId: string, text: string): void {
  patchSlice('compose', (compose) => ({ drafts: { ...compose.drafts, [roomId]: text } }));
}

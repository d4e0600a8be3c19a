// The channel compose field's text, one per room and kept in the store so it outlives the view:
// a message given back after a lost link goes into its own room's field, whichever room is
// shown then, so the next Enter never posts it into another one. A room that goes hands its
// field's text on within its workspace, never to another one.
import { roomWorkspace } from '../core/protocol';
import type { SessionEventHandlers } from '../core/registry';
import { appStore, patchSlice, type SliceSpec } from '../core/store';

export interface ComposeSlice {
  /** The field's text by room id; a room without an entry has an empty field. */
  drafts: Record<string, string>;
  /** Rooms whose field holds a text given back that the server may have stored after all. */
  doubtful: Record<string, boolean>;
  /** By workspace: the text of rooms that went with no room shown in their place, for its next room shown. */
  kept: Record<string, string>;
}

declare module '../core/store' {
  interface SubsystemSlices {
    compose: ComposeSlice;
  }
}

export const composeSlice: SliceSpec<'compose'> = { key: 'compose', initial: () => ({ drafts: {}, doubtful: {}, kept: {} }) };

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

/** Text after what the workspace keeps already, so texts come back in the order they went. */
function keep(workspace: string, text: string): void {
  patchSlice('compose', (compose) => {
    const kept = compose.kept[workspace] ?? '';
    return { kept: { ...compose.kept, [workspace]: kept === '' ? text : `${kept} ${text}` } };
  });
}

/**
 * What was typed in a room that went waits in the field of the chat shown instead, or, with
 * none, until a room of its workspace is shown.
 */
export const composeEvents: SessionEventHandlers = {
  'channel.left': ({ roomId, nextRoomId, workspace }) => {
    const text = draftOf(appStore.getState().compose, roomId);
    if (text === '') return;
    setDraft(roomId, '');
    if (nextRoomId !== '') appendDraft(nextRoomId, text);
    else keep(workspace, text);
  },
  'chat.shown': ({ roomId }) => {
    const state = appStore.getState();
    const room = state.account.bootstrap?.rooms.find((known) => known.id === roomId);
    if (!room) return;
    const workspace = roomWorkspace(room);
    const text = state.compose.kept[workspace] ?? '';
    if (text === '') return;
    patchSlice('compose', (compose) => ({ kept: { ...compose.kept, [workspace]: '' } }));
    appendDraft(roomId, text);
  },
};

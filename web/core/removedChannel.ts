// Rooms that a fresh record no longer holds. The shown one, a text channel or the joined voice
// room, is left for another room of its community: the joined voice room's chat when that room
// is of the same community, else the community's first text channel, else none; the page says
// which room went. The owners of what was typed or sent into a room that went carry it over.
import { notify } from './activity';
import { selectChannel } from './navigation';
import { roomWorkspace, type Bootstrap, type Room } from './protocol';
import { runEventHandlers } from './registry';
import { appStore, patchSlice } from './store';

export const CHANNEL_REMOVED_TEXT = 'Канал удалён';
export const VOICE_ROOM_REMOVED_TEXT = 'Голосовой канал удалён';

// Each record a follow started from, to the record it followed: a reload that began from a
// record already followed compares with where that follow ended, so a room goes only once.
const followedTo = new WeakMap<Bootstrap, Bootstrap>();

function latest(record: Bootstrap): Bootstrap {
  let at = record;
  for (let next = followedTo.get(at); next !== undefined; next = followedTo.get(at)) at = next;
  return at;
}

/** Whether the record still lists the workspace: a community, or "call:" and a call. */
function listed(record: Bootstrap, workspace: string): boolean {
  return record.communities.some((community) => community.id === workspace)
    || record.calls.some((call) => `call:${call.id}` === workspace);
}

/** The room shown in place of a removed one of the workspace, if it has one. */
function nextRoom(record: Bootstrap, workspace: string): Room | undefined {
  const { voiceRoomId } = appStore.getState().room;
  const joined = record.rooms.find((room) => room.id === voiceRoomId);
  if (joined && roomWorkspace(joined) === workspace) return joined;
  return record.rooms.find((room) => room.kind === 'text' && roomWorkspace(room) === workspace);
}

/**
 * `before` is the record the rooms were known from; `joined` the voice room the page was in as
 * it loaded the fresh one (the session may have left it since).
 */
export function leaveRemovedRooms(before: Bootstrap | null, joined: string): void {
  const { account: { bootstrap: record }, chat: { shownTextRoomId: shown }, link: { session } } = appStore.getState();
  if (!record || !before) return;
  const base = latest(before);
  if (base === record) return;
  followedTo.set(base, record);
  const gone = base.rooms.filter((room) => !record.rooms.some((kept) => kept.id === room.id));
  if (gone.length === 0) return;
  // What was sent into them and not stored comes back into their fields first, and moves on with them.
  for (const room of gone) session?.roomRemoved(room.id);
  const shownRoom = gone.find((room) => room.id === shown);
  // The voice room the page was in ends its call; a community or call that went as a whole is
  // left by its own navigation.
  const told = gone.find((room) => room.id === joined) ?? shownRoom;
  if (told && listed(record, roomWorkspace(told))) notify(told.kind === 'voice' ? VOICE_ROOM_REMOVED_TEXT : CHANNEL_REMOVED_TEXT);
  for (const room of gone) {
    if (room !== shownRoom) runEventHandlers({ type: 'channel.left', roomId: room.id, nextRoomId: '', workspace: roomWorkspace(room) });
  }
  if (!shownRoom) return;
  const workspace = roomWorkspace(shownRoom);
  const next = nextRoom(record, workspace);
  if (next) {
    selectChannel(next);
  } else {
    patchSlice('chat', { shownTextRoomId: '' });
    runEventHandlers({ type: 'chat.shown', roomId: '' });
    session?.unsubscribeText();
  }
  runEventHandlers({ type: 'channel.left', roomId: shownRoom.id, nextRoomId: next?.id ?? '', workspace });
}

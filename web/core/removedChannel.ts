// A shown text channel that a fresh record no longer holds: the page says so and shows the
// joined voice room's chat, else the community's first text channel; the owners of what was
// typed or sent there and not stored carry it over.
import { notify } from './activity';
import { selectChannel } from './navigation';
import type { Bootstrap } from './protocol';
import { runEventHandlers } from './registry';
import { appStore } from './store';

export const CHANNEL_REMOVED_TEXT = 'Канал удалён';

/** `before` is the record the shown channel was known from. */
export function leaveRemovedChannel(before: Bootstrap | null): void {
  const { account: { bootstrap: record }, chat: { shownTextRoomId: shown }, room: { voiceRoomId } } = appStore.getState();
  const removed = before?.rooms.find((room) => room.id === shown && room.kind === 'text');
  if (!record || !removed || record.rooms.some((room) => room.id === shown)) return;
  // What was sent into it and not stored comes back into its field first, and moves on with it.
  appStore.getState().link.session?.roomRemoved(shown);
  // A community that went as a whole is left by its own navigation.
  if (record.communities.some((community) => community.id === removed.community_id)) notify(CHANNEL_REMOVED_TEXT);
  const next = record.rooms.find((room) => room.id === voiceRoomId && voiceRoomId !== '')
    ?? record.rooms.find((room) => room.kind === 'text' && room.community_id === removed.community_id);
  if (!next) return;
  selectChannel(next);
  runEventHandlers({ type: 'channel.left', roomId: shown, nextRoomId: next.id });
}

// The server frames of communities and people: a channel's notification, a contact's presence,
// and the contacts changed.
import { addActivity, newActivityEntry, showToast } from '../core/activity';
import type { FrameHandlers } from '../core/registry';
import { appStore, patchSlice } from '../core/store';
import { refreshWorkspace } from '../core/workspace';

export const communityFrames: FrameHandlers = {
  'community.notification': ({ roomId, roomName, message }, session) => {
    if (session.displayRoomId() === roomId) return;
    const text = `${message.username} в #${roomName}: ${message.body}`;
    addActivity(newActivityEntry(text));
    if (appStore.getState().account.presence !== 'dnd') showToast(text);
  },
  'contact.presence': ({ userId, presence, last_seen }) => {
    patchSlice('account', (account) => ({
      contacts: account.contacts.map((contact) => (contact.id === userId ? { ...contact, presence, last_seen } : contact)),
    }));
  },
  'contacts.changed': () => void refreshWorkspace(),
};

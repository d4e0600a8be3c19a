// The server frames of communities and people: a channel's notification, a contact's presence,
// and the contacts changed.
import { addActivity, newActivityEntry, showToast } from '../core/activity';
import { frameView } from '../core/frame/frameModel';
import type { FrameHandlers } from '../core/registry';
import { appStore, patchSlice } from '../core/store';
import { refreshWorkspace } from '../core/workspace';

export const communityFrames: FrameHandlers = {
  'community.notification': ({ roomId, roomName, message }, session) => {
    // A channel counts as open only while its chat is on screen: the home view and the
    // settings page keep its subscription but hide it.
    const { ui } = appStore.getState();
    const chatShown = frameView(ui.settingsOpen, ui.homeView, ui.directContact !== null) === 'channel';
    if (chatShown && session.displayRoomId() === roomId) return;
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

// The one callback of every realtime session: each event becomes page state, a notice, a
// window event, or goes to the subsystem that owns it.
import { addActivity, newActivityEntry, notify, showToast } from './activity';
import { entries, runEventHandlers } from './registry';
import type { SessionEvent } from './sessionEvents';
import { appStore, patchSlice } from './store';
import { CHAT_CHANGED_EVENT, DIRECT_MESSAGE_EVENT, emitWindowEvent } from './windowEvents';
import { clearVoiceRoom, refreshWorkspace } from './workspace';

const currentSession = () => appStore.getState().link.session;

/** The rows of the client core; every event then goes to the handlers registered for it. */
function coreRow(event: SessionEvent): void {
  switch (event.type) {
    case 'status':
      patchSlice('link', { status: event.status });
      return;
    case 'workspace':
      void refreshWorkspace();
      return;
    case 'error':
    case 'auth.refused':
      notify(event.message);
      return;
    case 'latency':
      patchSlice('link', { latency: { server: event.server, peers: event.peers } });
      return;
    case 'chat.changed':
      emitWindowEvent(CHAT_CHANGED_EVENT, event);
      return;
    case 'direct.message':
      emitWindowEvent(DIRECT_MESSAGE_EVENT, event.message);
      return;
    case 'community.notification': {
      const session = currentSession();
      if (session && session.displayRoomId() === event.roomId) return;
      const text = `${event.message.username} в #${event.roomName}: ${event.message.body}`;
      addActivity(newActivityEntry(text));
      if (appStore.getState().account.presence !== 'dnd') showToast(text);
      return;
    }
    case 'room':
      // A late list of a room already left must not fill the current one.
      if (currentSession()?.roomId === event.roomId) patchSlice('room', { roomPeers: event.peers });
      return;
    case 'presence':
      patchSlice('room', { roomPeers: event.peers });
      return;
    case 'room.removed':
      entries().media?.mediaOf?.(currentSession())?.stopMicrophone();
      clearVoiceRoom();
      void entries().control?.revokeControl?.(false).catch(() => undefined);
      void refreshWorkspace();
      return;
    case 'contact.presence':
      patchSlice('account', (account) => ({
        contacts: account.contacts.map((contact) => (contact.id === event.userId
          ? { ...contact, presence: event.presence, last_seen: event.last_seen }
          : contact)),
      }));
      return;
    case 'contacts':
      void refreshWorkspace();
      return;
    default:
      return;
  }
}

export function handleSessionEvent(event: SessionEvent): void {
  coreRow(event);
  runEventHandlers(event);
}

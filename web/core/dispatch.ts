// The one callback of every realtime session: each event becomes App state, a notice, a
// window event or the case of the subsystem that owns it.
import type { AppPort } from './appPort';
import { newActivityEntry, prependActivity } from './activity';
import type { ChatMessage } from './records';
import { runSubsystemCase } from './seams';
import type { SessionEvent } from './sessionEvents';
import { refreshWorkspace } from './workspace';
import { historyKeyOfScope, markDeleted, mergeHistory } from '../messages/localStore';

export const CHAT_CHANGED_EVENT = 'quorvane-chat-changed';
export const DIRECT_MESSAGE_EVENT = 'quorvane-direct-message';

/** Merges into one room's local history and shows the result if that room is still displayed. */
function mergeAndShow(port: AppPort, roomId: string, messages: ChatMessage[]): void {
  const session = port.sessionRef.current;
  if (!session) return;
  void mergeHistory(session.me.id, roomId, messages).then((merged) => {
    if (port.sessionRef.current === session && session.displayRoomId() === roomId) port.setShownMessages(merged);
  }, () => undefined);
}

export function handleSessionEvent(port: AppPort, event: SessionEvent): void {
  switch (event.type) {
    case 'status':
      port.setNetworkStatus(event.status);
      return;
    case 'workspace':
      void refreshWorkspace(port);
      return;
    case 'error':
      port.notify(event.message);
      return;
    case 'latency':
      port.setLatency({ server: event.server, peers: event.peers });
      return;
    case 'history':
      mergeAndShow(port, event.roomId, event.messages);
      return;
    case 'message': {
      const target = event.message?.room_id || port.sessionRef.current?.roomId || '';
      if (target !== '') mergeAndShow(port, target, [event.message]);
      return;
    }
    case 'chat.changed': {
      const session = port.sessionRef.current;
      if (session && event.action === 'delete') {
        const key = historyKeyOfScope(event.scope);
        void markDeleted<ChatMessage>(session.me.id, key, [event.messageId]).then((remaining) => {
          if (port.sessionRef.current === session && session.displayRoomId() === key) port.setShownMessages(remaining);
        }, () => undefined);
      }
      window.dispatchEvent(new CustomEvent(CHAT_CHANGED_EVENT, { detail: event }));
      return;
    }
    case 'direct.message':
      window.dispatchEvent(new CustomEvent(DIRECT_MESSAGE_EVENT, { detail: event.message }));
      return;
    case 'community.notification': {
      const session = port.sessionRef.current;
      if (session && session.displayRoomId() === event.roomId) return;
      const text = `${event.message.username} в #${event.roomName}: ${event.message.body}`;
      const entry = newActivityEntry(text);
      port.setActivity((list) => prependActivity(list, entry));
      if (port.presenceRef.current !== 'dnd') port.setToast(text);
      return;
    }
    case 'room':
    case 'presence':
      port.setRoomPeers(event.peers);
      return;
    case 'room.removed':
      port.sessionRef.current?.stopMicrophone();
      port.setMicOn(false);
      port.setVoiceRoomId('');
      port.setRoomPeers([]);
      port.setShownMessages([]);
      port.setScreenStreams(new Map());
      void port.seams.control.revokeControl(port, false).catch(() => undefined);
      void refreshWorkspace(port);
      return;
    case 'contact.presence':
      port.setContactList((list) => list.map((contact) => (contact.id === event.userId
        ? { ...contact, presence: event.presence, last_seen: event.last_seen }
        : contact)));
      return;
    case 'contacts':
      void refreshWorkspace(port);
      return;
    default:
      runSubsystemCase(port.seams, event, port);
  }
}

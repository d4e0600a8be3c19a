// The records a realtime session hands to its owner: one per server message that concerns
// the page, and one per observation of the session itself.
import type { ConnectionStatus } from './connection';
import type { ChatMessage, RoomPeer, User } from './records';

export const STATUS_CONNECTING: ConnectionStatus = 'connecting';
export const STATUS_ONLINE: ConnectionStatus = 'online';
export const STATUS_SHARING: ConnectionStatus = 'sharing';
export const STATUS_OFFLINE: ConnectionStatus = 'offline';

export const DUPLICATE_SESSION_TEXT = 'Аккаунт открыт на другом устройстве. Войдите снова.';

export interface LatencyReport {
  server: number | null;
  peers: Record<string, number>;
}

export interface ChatChange {
  scope: string;
  messageId: string;
  action: string;
}

export type SessionEvent =
  | { type: 'status'; status: ConnectionStatus }
  | { type: 'workspace' }
  | { type: 'room'; roomId: string; peers: RoomPeer[] }
  | { type: 'presence'; peers: RoomPeer[] }
  | { type: 'history'; roomId: string; messages: ChatMessage[] }
  | { type: 'message'; message: ChatMessage }
  | ({ type: 'chat.changed' } & ChatChange)
  | { type: 'direct.message'; message: ChatMessage }
  | { type: 'community.notification'; communityId: string; roomId: string; roomName: string; message: ChatMessage }
  | { type: 'room.removed'; roomId: string }
  | { type: 'contact.presence'; userId: string; presence: string; last_seen: string }
  | { type: 'contacts' }
  | { type: 'incoming.call'; callId: string; sessionId: string; from: User }
  | { type: 'call.connection'; callId: string; sessionId: string; userId: string; connected: boolean }
  | { type: 'call.moved'; callId: string; previousCallId: string; sessionId: string; participants: User[] }
  | { type: 'call.state'; callId: string; sessionId: string; state: string }
  | ({ type: 'latency' } & LatencyReport)
  | { type: 'file.offer'; from: string; id: string; name: string; size: number }
  | { type: 'file.progress'; peerId: string; name: string; percent: number }
  | { type: 'file.sent'; name: string }
  | { type: 'file.saved'; from: string; name: string }
  | { type: 'file.complete'; from: string; name: string; blob: Blob }
  | { type: 'screen.available'; peerId: string; available: boolean }
  | { type: 'screen'; peerId: string; stream: MediaStream | null }
  | { type: 'share.ended' }
  | { type: 'control.request'; from: string }
  | { type: 'control.granted'; from: string; session: string }
  | { type: 'control.revoked'; from: string }
  | { type: 'control.input'; from: string; session: string; event: unknown }
  | { type: 'error'; message: string };

export type SessionEventType = SessionEvent['type'];

export type SessionEventOf<K extends SessionEventType> = Extract<SessionEvent, { type: K }>;

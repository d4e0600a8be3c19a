// The records a realtime session hands to its owner: one per server message that concerns
// the page, and one per observation of the session itself.
import type { ConnectionStatus } from './connection';
import type { ServerFrameFields } from './protocol';

export const STATUS_CONNECTING: ConnectionStatus = 'connecting';
export const STATUS_ONLINE: ConnectionStatus = 'online';
export const STATUS_SHARING: ConnectionStatus = 'sharing';
export const STATUS_OFFLINE: ConnectionStatus = 'offline';

export const DUPLICATE_SESSION_TEXT = 'Аккаунт открыт на другом устройстве. Войдите снова.';

export interface LatencyReport {
  server: number | null;
  peers: Record<string, number>;
}

export type ChatChange = ServerFrameFields<'chat.changed'>;

export type SessionEvent =
  | { type: 'status'; status: ConnectionStatus }
  | { type: 'workspace' }
  | ({ type: 'room' } & ServerFrameFields<'room.joined'>)
  | ({ type: 'presence' } & ServerFrameFields<'room.presence'>)
  | ({ type: 'history' } & ServerFrameFields<'chat.history'>)
  | ({ type: 'message' } & ServerFrameFields<'chat.message'>)
  | ({ type: 'chat.changed' } & ChatChange)
  | ({ type: 'direct.message' } & ServerFrameFields<'direct.message'>)
  | ({ type: 'community.notification' } & ServerFrameFields<'community.notification'>)
  | ({ type: 'room.removed' } & ServerFrameFields<'room.removed'>)
  | ({ type: 'contact.presence' } & ServerFrameFields<'contact.presence'>)
  | { type: 'contacts' }
  | ({ type: 'incoming.call' } & ServerFrameFields<'call.ringing'>)
  | ({ type: 'call.connection' } & ServerFrameFields<'call.connection'>)
  | ({ type: 'call.moved' } & ServerFrameFields<'call.moved'>)
  | ({ type: 'call.state' } & ServerFrameFields<'call.state'>)
  | ({ type: 'latency' } & LatencyReport)
  | { type: 'file.offer'; from: string; id: string; name: string; size: number }
  | { type: 'file.progress'; peerId: string; name: string; percent: number }
  | { type: 'file.sent'; name: string }
  | { type: 'file.saved'; from: string; name: string }
  | { type: 'file.complete'; from: string; name: string; blob: Blob }
  /** The peer of an accepted incoming transfer was dropped; the transfer is gone. */
  | { type: 'file.dropped'; from: string; name: string }
  | { type: 'screen.available'; peerId: string; available: boolean }
  | { type: 'screen'; peerId: string; stream: MediaStream | null }
  | { type: 'share.ended' }
  | { type: 'control.request'; from: string }
  | { type: 'control.granted'; from: string; session: string }
  | { type: 'control.revoked'; from: string }
  | { type: 'control.input'; from: string; session: string; event: unknown }
  | { type: 'error'; message: string }
  /** The server refused the token on a socket before authenticating it. */
  | { type: 'auth.refused'; message: string };

export type SessionEventType = SessionEvent['type'];

export type SessionEventOf<K extends SessionEventType> = Extract<SessionEvent, { type: K }>;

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

/**
 * Events of subsystems, by type: each owner adds its own by declaration merging, with the
 * fields that come with the type.
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface SubsystemEvents {}

type OwnedEvent = { [K in keyof SubsystemEvents]: { type: K } & SubsystemEvents[K] }[keyof SubsystemEvents];

/** The core's own events: the session's observations and the server's messages. */
type CoreEvent =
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
  /** Raised by the page itself: it joins a voice room; the share and the control of the one before end. */
  | { type: 'voice.joining' }
  /** Raised by the page itself: the user leaves the voice room; the own share ends. */
  | { type: 'voice.leaving' }
  /** Raised by the page itself: its voice room is gone (left, removed, or missing from a fresh record). */
  | { type: 'voice.cleared' }
  | { type: 'error'; message: string }
  /** The server refused the token on a socket before authenticating it. */
  | { type: 'auth.refused'; message: string };

export type SessionEvent = CoreEvent | OwnedEvent;

export type SessionEventType = SessionEvent['type'];

export type SessionEventOf<K extends SessionEventType> = Extract<SessionEvent, { type: K }>;

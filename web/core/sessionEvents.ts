// The events a realtime session reports to its owner, its observations of itself; the server's
// frames go to their owners as frames. Owners add the events of their own parts.
import type { ConnectionStatus } from './connection';

export const DUPLICATE_SESSION_TEXT = 'Аккаунт открыт на другом устройстве. Войдите снова.';

export interface LatencyReport {
  server: number | null;
  peers: Record<string, number>;
}

/**
 * Events of subsystems, by type: each owner adds its own by declaration merging, with the
 * fields that come with the type.
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface SubsystemEvents {}

type OwnedEvent = { [K in keyof SubsystemEvents]: { type: K } & SubsystemEvents[K] }[keyof SubsystemEvents];

/** The core's own events: the session's observations, and what the page raises about its voice room. */
type CoreEvent =
  | { type: 'status'; status: ConnectionStatus }
  /** The socket is authenticated: the workspace record is loaded again. */
  | { type: 'workspace' }
  | ({ type: 'latency' } & LatencyReport)
  /** Raised by the page itself: the server took the user's own presence; at "dnd" what waits for an answer closes. */
  | { type: 'presence.changed'; presence: string }
  /** Raised by the page itself: it shows another chat ("" for none); the messages of the one before go. */
  | { type: 'chat.shown'; roomId: string }
  /**
   * Raised by the page itself: a room of `workspace` is gone; `nextRoomId`'s chat is shown in
   * place of it, or "" where none is (the room was not shown, or its workspace has no room left).
   */
  | { type: 'channel.left'; roomId: string; nextRoomId: string; workspace: string }
  /** Raised by the page itself: it joins a voice room; the share and the control of the one before end. */
  | { type: 'voice.joining' }
  /** Raised by the page itself: it leaves its voice room (the user's choice, or the room missing from a fresh record); the microphone, the own share and the control end. */
  | { type: 'voice.leaving' }
  /** Raised by the page itself: its voice room is gone (left, removed, or missing from a fresh record). */
  | { type: 'voice.cleared' }
  | { type: 'error'; message: string }
  /**
   * The account signed in on another page (close 4001): this session never comes back; the
   * notice follows. `neverOnline`: it was replaced before its first authentication, so its
   * token serves this page no more; no notice follows, the owner asks for a new sign-in with it.
   */
  | { type: 'replaced'; neverOnline: boolean }
  /** The server refused the token on a socket before authenticating it. */
  | { type: 'auth.refused'; message: string };

export type SessionEvent = CoreEvent | OwnedEvent;

export type SessionEventType = SessionEvent['type'];

export type SessionEventOf<K extends SessionEventType> = Extract<SessionEvent, { type: K }>;

// The queue of call ends this device still has to deliver, per user, kept in localStorage so
// that an end made offline reaches the server at a later flush.
import { apiRequest, failureStatus, pathId } from '../../core/api';
import type { RealtimeSession } from '../../core/session';

export interface PendingCallEnd {
  callId: string;
  sessionId: string;
}

// Once a key is saved, this page reads it from here only: a storage that cannot be written
// still keeps the queue for the page's life.
const sessionListCache = new Map<string, PendingCallEnd[]>();

export function pendingEndsKeyOf(userId: string): string {
  return `quorvane.pending-ends:${userId}`;
}

export function pendingEndsKey(session: RealtimeSession): string {
  return pendingEndsKeyOf(session.me.id);
}

function isPendingEnd(value: unknown): value is PendingCallEnd {
  if (value === null || typeof value !== 'object') return false;
  const entry = value as Record<string, unknown>;
  return typeof entry.callId === 'string' && typeof entry.sessionId === 'string';
}

/** One entry per session id, at its first place with its last fields; unreadable gives []. */
export function loadSessionList(key: string): PendingCallEnd[] {
  const cached = sessionListCache.get(key);
  if (cached) return cached;
  let stored: unknown;
  try {
    stored = JSON.parse(localStorage.getItem(key) ?? '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(stored)) return [];
  const bySession = new Map<string, PendingCallEnd>();
  for (const entry of stored) {
    if (isPendingEnd(entry)) bySession.set(entry.sessionId, { callId: entry.callId, sessionId: entry.sessionId });
  }
  return Array.from(bySession.values());
}

export function saveSessionList(key: string, list: PendingCallEnd[]): void {
  sessionListCache.set(key, list);
  try {
    localStorage.setItem(key, JSON.stringify(list));
  } catch {
    // The cache holds the list for this page.
  }
}

export function hasPendingEnds(userId: string): boolean {
  return loadSessionList(pendingEndsKeyOf(userId)).length > 0;
}

// The server refuses an end it already has, of another attempt or of an unknown call: there is
// nothing left to deliver for it.
const DELIVERED_REFUSALS = new Set([403, 404, 409]);

/** Sends the queued ends in order; the first other failure stops and is passed on. */
export async function flushPendingEnds(session: RealtimeSession): Promise<void> {
  const key = pendingEndsKey(session);
  for (const entry of Array.from(loadSessionList(key))) {
    try {
      await apiRequest(session.base, `/api/calls/${pathId(entry.callId)}/end`, session.token, { sessionId: entry.sessionId });
    } catch (failure) {
      if (!DELIVERED_REFUSALS.has(failureStatus(failure) ?? 0)) throw failure;
    }
    // Read again: ends queued while the request ran stay.
    saveSessionList(key, loadSessionList(key).filter((queued) => queued.sessionId !== entry.sessionId));
  }
}

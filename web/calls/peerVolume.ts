// A peer's listening volume, kept by the session and stored per user whether or not the peer
// mesh is loaded yet.
import { volumesKey, type RealtimeSession } from '../core/session';

/** Stores the clamped volume; answers it for the peer's voices. */
export function storePeerVolume(session: RealtimeSession, peerId: string, volume: number): number {
  const value = Number.isFinite(volume) ? Math.min(1, Math.max(0, volume)) : 1;
  session.volumes.set(peerId, value);
  try {
    localStorage.setItem(volumesKey(session.me.id), JSON.stringify(Object.fromEntries(session.volumes)));
  } catch {
    // The volume then lasts for this session.
  }
  return value;
}

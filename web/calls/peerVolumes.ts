// The listening volume of each peer, stored per user, kept from the session's start whether or
// not the peer mesh is loaded yet.

export function volumesKey(userId: string): string {
  return `quorvane.volumes:${userId}`;
}

export class PeerVolumes {
  private readonly volumes = new Map<string, number>();

  constructor(private readonly userId: string) {
    try {
      const stored: unknown = JSON.parse(localStorage.getItem(volumesKey(userId)) ?? '{}');
      if (stored === null || typeof stored !== 'object') return;
      for (const [peerId, value] of Object.entries(stored)) {
        if (typeof value === 'number' && Number.isFinite(value)) {
          this.volumes.set(peerId, Math.min(1, Math.max(0, value)));
        }
      }
    } catch {
      // Unreadable volumes keep what was read so far.
    }
  }

  /** The peer's stored listening volume; 1 when none is stored. */
  get(peerId: string): number {
    return this.volumes.get(peerId) ?? 1;
  }

  /** Stores the clamped volume; answers it for the peer's voices. */
  set(peerId: string, volume: number): number {
    const value = Number.isFinite(volume) ? Math.min(1, Math.max(0, volume)) : 1;
    this.volumes.set(peerId, value);
    try {
      localStorage.setItem(volumesKey(this.userId), JSON.stringify(Object.fromEntries(this.volumes)));
    } catch {
      // The volume then lasts for this session.
    }
    return value;
  }
}

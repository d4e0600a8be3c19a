// What the page hears of the peers' announced screens: a repeated state says nothing, and a peer
// that turns its screen on and off is heard at once and then at most once an interval, with its
// latest state, so a flood of announcements costs the page a few updates.
export const ANNOUNCEMENT_INTERVAL_MS = 250;

export class ScreenAnnouncements {
  private readonly told = new Map<string, boolean>();
  /** The latest announcement of a peer heard within its interval. */
  private readonly pending = new Map<string, boolean>();
  private readonly quiet = new Set<string>();

  constructor(
    private readonly tell: (peerId: string, available: boolean) => void,
    /** Whether a late announcement of the peer still counts. */
    private readonly live: (peerId: string) => boolean,
  ) {}

  /** The peer's own message. */
  heard(peerId: string, available: boolean): void {
    if (this.quiet.has(peerId)) {
      this.pending.set(peerId, available);
      return;
    }
    this.say(peerId, available);
    this.quiet.add(peerId);
    setTimeout(() => {
      this.quiet.delete(peerId);
      const latest = this.pending.get(peerId);
      this.pending.delete(peerId);
      if (latest !== undefined && this.live(peerId)) this.heard(peerId, latest);
    }, ANNOUNCEMENT_INTERVAL_MS);
  }

  /** What the share itself saw (a track came, the peer went): told at once, over any announcement heard before. */
  known(peerId: string, available: boolean): void {
    this.pending.delete(peerId);
    this.say(peerId, available);
  }

  private say(peerId: string, available: boolean): void {
    if (this.told.get(peerId) === available) return;
    this.told.set(peerId, available);
    this.tell(peerId, available);
  }
}

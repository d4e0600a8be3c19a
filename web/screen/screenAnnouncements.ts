// What the page hears of the peers' announced screens: a repeated state says nothing; a screen
// taken away is told at once, while a screen put in front of the user takes one of its member's
// tokens, else waits for the next with the member's latest state, so a flood of announcements
// costs the page a few updates.
import type { MemberBudget } from '../core/memberBudget';

const STEP = 'screen.available';

export class ScreenAnnouncements {
  private readonly told = new Map<string, boolean>();

  constructor(
    private readonly tell: (peerId: string, available: boolean) => void,
    /** Whether a late announcement of the peer still counts. */
    private readonly live: (peerId: string) => boolean,
    private readonly budget: MemberBudget,
  ) {}

  /** The peer's own message. */
  heard(peerId: string, available: boolean): void {
    if (!available || this.told.get(peerId) === true) {
      this.known(peerId, available);
      return;
    }
    this.budget.whenAllowed(peerId, STEP, () => {
      if (this.live(peerId)) this.say(peerId, true);
    });
  }

  /** What the share itself saw (a track came, the peer went): told at once, over any announcement heard before. */
  known(peerId: string, available: boolean): void {
    this.budget.drop(peerId, STEP);
    this.say(peerId, available);
  }

  private say(peerId: string, available: boolean): void {
    if (this.told.get(peerId) === available) return;
    this.told.set(peerId, available);
    this.tell(peerId, available);
  }
}

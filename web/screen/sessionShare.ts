// A session's screen share as the page reaches it from the session's start: the user's wish
// per peer whether to see its screen, kept until the peer mesh is made, and the share the mesh
// makes with the screen's route. A start and a stop reach the share in order with the mesh's
// load; a start makes the mesh.
import { entries } from '../core/registry';
import type { RealtimeSession } from '../core/session';
import { handleScreenEvent } from './screenEvents';
import type { ScreenShare } from './screenShare';
import { tellScreenWish, type ScreenWishes } from './screenWishes';
import { SCREEN_CAPTURE_UNAVAILABLE, type ShareSettings } from './shareSettings';

export class SessionShare {
  readonly wishes: ScreenWishes = new Map();
  /** The share on the session's mesh, once the mesh is made. */
  share: ScreenShare | null = null;

  constructor(private readonly session: RealtimeSession) {}

  /** The calls subsystem's media of the session: the share runs on its peer mesh. */
  private media() {
    return entries().media?.mediaOf?.(this.session);
  }

  /** Starts a share by the choice, or does nothing while one runs; answers the shared track. */
  async startShare(choice: ShareSettings): Promise<MediaStreamTrack | null> {
    const media = this.media();
    // Without the peer mesh there is nobody to share with.
    if (!media) throw new Error(SCREEN_CAPTURE_UNAVAILABLE);
    await media.onMesh(() => this.share?.startShare(choice), true);
    return this.share?.track ?? null;
  }

  /** Ends the share, or makes a start that waits for the mesh stale; never raises. */
  stopShare(): void {
    this.media()?.onMesh(() => this.share?.stopShare(), false).catch(() => undefined);
  }

  /** Records and tells the peer whether the user wants to see its screen. */
  setScreenWatching(peerId: string, watch: boolean): void {
    const media = this.media();
    if (!media) return;
    if (this.share) this.share.setScreenWatching(peerId, watch);
    else tellScreenWish(this.wishes, { tell: handleScreenEvent, sendData: (to, message) => media.sendData(to, message) }, peerId, watch);
  }

  /** The shared track's display surface ("monitor" for a whole monitor), or "unknown". */
  surface(): string {
    return this.share?.getShareSurface() ?? 'unknown';
  }
}

const shares = new WeakMap<RealtimeSession, SessionShare>();

export function shareOf(session: RealtimeSession): SessionShare {
  let share = shares.get(session);
  if (!share) {
    share = new SessionShare(session);
    shares.set(session, share);
  }
  return share;
}

// The user's wish per peer whether to see its screen. It outlives the peer connections, and is
// kept from the session's start, before the peer mesh is loaded.
import type { PeerMessage } from '../core/channelRoute';
import type { ScreenEvent } from './screenSlice';

export type ScreenWishes = Map<string, boolean>;

/** What a wish needs: the screen's handlers, and the session's channel to the peer. */
export interface WishLink {
  tell(event: ScreenEvent): void;
  sendData(peerId: string, message: PeerMessage): void;
}

/** Records the wish, takes a hidden screen away and tells the peer over an open channel. */
export function tellScreenWish(wishes: ScreenWishes, link: WishLink, peerId: string, watch: boolean): void {
  wishes.set(peerId, watch);
  if (!watch) link.tell({ type: 'screen', peerId, stream: null });
  try {
    link.sendData(peerId, { kind: 'screen.watch', active: watch });
  } catch {
    // No open channel yet: its greeting carries the wish.
  }
}

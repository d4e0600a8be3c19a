// The joined voice room's peers as the page names them.
import type { RoomPeer } from './protocol';

/** The name shown for a peer who is no longer among the room's peers. */
export const PARTICIPANT_FALLBACK = 'Участник';

export function roomPeerName(peers: readonly RoomPeer[], peerId: string): string {
  return peers.find((peer) => peer.id === peerId)?.username ?? PARTICIPANT_FALLBACK;
}

// The actions of the bottom controls and of the conversation panel's mount that the core owns:
// push-to-talk, peer volume and the file recipient.
import type { RoomPeer } from '../protocol';
import { entries } from '../registry';
import { appStore, patchSlice } from '../store';

/** The name shown for a chosen recipient who is no longer among the room's peers. */
export const PARTICIPANT_FALLBACK = 'Участник';

export function selectedPeerName(peers: readonly RoomPeer[], selectedPeer: string): string {
  return peers.find((peer) => peer.id === selectedPeer)?.username ?? PARTICIPANT_FALLBACK;
}

const currentMedia = () => entries().media?.mediaOf?.(appStore.getState().link.session);

export function selectPeer(peerId: string): void {
  patchSlice('controls', { selectedPeer: peerId });
}

export function setPushToTalk(pressed: boolean): void {
  patchSlice('controls', { pttPressed: pressed });
  currentMedia()?.pushToTalk(pressed);
}

/** Hands the volume to the session's media, which clamps and stores it, and makes the panel read it again. */
export function setPeerVolume(peerId: string, volume: number): void {
  currentMedia()?.setPeerVolume(peerId, volume);
  patchSlice('controls', (controls) => ({ volumeRevision: controls.volumeRevision + 1 }));
}

export function peerVolume(peerId: string): number {
  return currentMedia()?.peerVolume(peerId) ?? 1;
}

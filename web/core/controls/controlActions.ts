// The actions of the bottom controls and of the conversation panel's mount that the core owns:
// push-to-talk, remote help, giving control back, peer volume and the file recipient.
import { notify } from '../activity';
import { errorText } from '../api';
import { entries } from '../registry';
import type { RoomPeer } from '../protocol';
import { CHANNEL_NOT_OPEN } from '../session';
import { appStore, patchSlice } from '../store';

/** The name shown for a chosen recipient who is no longer among the room's peers. */
export const PARTICIPANT_FALLBACK = 'Участник';
export const CONTROL_REQUEST_SENT = 'Запрос управления отправлен';

export function selectedPeerName(peers: readonly RoomPeer[], selectedPeer: string): string {
  return peers.find((peer) => peer.id === selectedPeer)?.username ?? PARTICIPANT_FALLBACK;
}

export function selectPeer(peerId: string): void {
  patchSlice('controls', { selectedPeer: peerId });
}

export function setPushToTalk(pressed: boolean): void {
  patchSlice('controls', { pttPressed: pressed });
  appStore.getState().link.session?.pushToTalk(pressed);
}

/** Hands the volume to the session, which clamps and stores it, and makes the panel read it again. */
export function setPeerVolume(peerId: string, volume: number): void {
  appStore.getState().link.session?.setPeerVolume(peerId, volume);
  patchSlice('controls', (controls) => ({ volumeRevision: controls.volumeRevision + 1 }));
}

export function peerVolume(peerId: string): number {
  const session = appStore.getState().link.session;
  return session ? session.peerVolume(peerId) : 1;
}

/**
 * The conversation panel's remote help: gives control of the contact back while this client
 * has it, else asks for it. A failed send (no open channel) is shown and changes nothing.
 */
export function remoteHelp(contactId: string): void {
  const { link, controls } = appStore.getState();
  const giveBack = controls.controllingLink?.peer === contactId;
  try {
    if (!link.session) throw new Error(CHANNEL_NOT_OPEN);
    link.session.sendData(contactId, { kind: giveBack ? 'control.revoked' : 'control.request' });
  } catch (failure) {
    notify(errorText(failure));
    return;
  }
  if (giveBack) {
    patchSlice('controls', { controllingLink: null });
    return;
  }
  entries().control?.noteControlRequest?.(contactId);
  notify(CONTROL_REQUEST_SENT);
}

/** The bar's give-up button: the peer is told when the channel allows; control ends in every case. */
export function giveUpControl(): void {
  const { link, controls } = appStore.getState();
  const peer = controls.controllingLink?.peer;
  if (peer !== undefined) {
    try {
      link.session?.sendData(peer, { kind: 'control.revoked' });
    } catch {
      // The peer ends its grant on its own when the channel is gone.
    }
  }
  patchSlice('controls', { controllingLink: null });
}

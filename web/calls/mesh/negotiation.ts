// Perfect negotiation of one peer connection: the peer record carries its role, the signal
// goes out through the function it is given, and failures come back as error texts.
import { errorText } from '../../core/api';
import type { MeshPeer } from './peerState';

export type SignalData = { description: RTCSessionDescriptionInit } | { candidate: RTCIceCandidateInit };
export type Signal = (data: SignalData) => void;
export type Report = (message: string) => void;

type Negotiating = Pick<MeshPeer, 'pc' | 'polite' | 'makingOffer' | 'ignoreOffer' | 'settingAnswer' | 'queued'>;

function localDescription(pc: RTCPeerConnection): SignalData {
  const description = pc.localDescription;
  if (!description) throw new Error('no local description');
  return { description: { type: description.type, sdp: description.sdp } };
}

/** The connection's negotiation-needed handler: the own offer. */
export async function negotiate(peer: Negotiating, signal: Signal, report: Report): Promise<void> {
  peer.makingOffer = true;
  try {
    await peer.pc.setLocalDescription();
    signal(localDescription(peer.pc));
  } catch (failure) {
    report(`RTC: ${errorText(failure)}`);
  } finally {
    peer.makingOffer = false;
  }
}

function member<T>(data: unknown, key: string): T | undefined {
  return data !== null && typeof data === 'object' && key in data ? (data as Record<string, T>)[key] : undefined;
}

async function applyDescription(peer: Negotiating, description: RTCSessionDescriptionInit, signal: Signal): Promise<void> {
  const { pc } = peer;
  const ready = !peer.makingOffer && (pc.signalingState === 'stable' || peer.settingAnswer);
  const collision = description.type === 'offer' && !ready;
  peer.ignoreOffer = !peer.polite && collision;
  if (peer.ignoreOffer) return;
  peer.settingAnswer = description.type === 'answer';
  try {
    // Applying a remote offer over the own pending one rolls that back implicitly.
    await pc.setRemoteDescription(description);
  } finally {
    // Also after a failure, or a later colliding offer would count as none.
    peer.settingAnswer = false;
  }
  const queued = peer.queued;
  peer.queued = [];
  for (const candidate of queued) {
    try {
      await pc.addIceCandidate(candidate);
    } catch {
      // A held candidate that no longer fits is skipped.
    }
  }
  if (description.type === 'offer') {
    await pc.setLocalDescription();
    signal(localDescription(pc));
  }
}

async function applyCandidate(peer: Negotiating, candidate: RTCIceCandidateInit): Promise<void> {
  if (!peer.pc.remoteDescription) {
    peer.queued.push(candidate);
    return;
  }
  try {
    await peer.pc.addIceCandidate(candidate);
  } catch (failure) {
    // Candidates of an ignored offer are expected not to fit.
    if (!peer.ignoreOffer) throw failure;
  }
}

/** Applies one received signal; a failure is reported with the first characters of the peer id. */
export async function applySignal(
  peer: Negotiating, peerId: string, data: unknown, signal: Signal, report: Report,
): Promise<void> {
  try {
    const description = member<RTCSessionDescriptionInit>(data, 'description');
    const candidate = member<RTCIceCandidateInit>(data, 'candidate');
    if (description !== undefined) await applyDescription(peer, description, signal);
    else if (candidate !== undefined) await applyCandidate(peer, candidate);
  } catch (failure) {
    report(`RTC с ${peerId.slice(0, 8)}: ${errorText(failure)}`);
  }
}

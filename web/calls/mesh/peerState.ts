// The record the mesh keeps per remote peer of the joined voice room.
import type { MixedVoice, RemoteVoiceLeveler } from '../../audio';

/**
 * One received audio track and what plays it once the audio code is there: its leveller and its
 * place in the page's voice mix, or, without a leveller, an element of its own.
 */
export interface ReceivedVoice {
  track: MediaStreamTrack;
  leveler: RemoteVoiceLeveler | null;
  mixed: MixedVoice | null;
  element: HTMLAudioElement | null;
  /** Set when the voice is let go; a leveller that comes later is not built. */
  released: boolean;
}

export interface MeshPeer {
  pc: RTCPeerConnection;
  dc: RTCDataChannel | null;
  /** Fixed at creation; of the two sides of a pair exactly one is polite. */
  polite: boolean;
  makingOffer: boolean;
  ignoreOffer: boolean;
  settingAnswer: boolean;
  /** Candidates that came before any remote description. */
  queued: RTCIceCandidateInit[];
  voices: ReceivedVoice[];
}

/**
 * Both sides must order a pair the same way. The server's ids are lower-case UUIDs, whose
 * code-unit order is also their order under every locale's collation.
 */
export function isPolite(ownId: string, peerId: string): boolean {
  return ownId > peerId;
}

export function newPeer(pc: RTCPeerConnection, polite: boolean): MeshPeer {
  return {
    pc, dc: null, polite, makingOffer: false, ignoreOffer: false, settingAnswer: false, queued: [], voices: [],
  };
}

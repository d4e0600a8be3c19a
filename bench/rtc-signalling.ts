// Signalling for the benchmarks' pages: descriptions are handed over whole, with every candidate.

/** The local description once candidate gathering is complete. */
export async function gathered(pc: RTCPeerConnection): Promise<RTCSessionDescriptionInit> {
  if (pc.iceGatheringState !== 'complete') {
    await new Promise<void>((resolve) => pc.addEventListener('icegatheringstatechange', () => {
      if (pc.iceGatheringState === 'complete') resolve();
    }));
  }
  return pc.localDescription!.toJSON() as RTCSessionDescriptionInit;
}

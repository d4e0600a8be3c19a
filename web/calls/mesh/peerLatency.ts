// The round trip to each connected peer, read from its connection's statistics: the selected
// candidate pair's, else the nominated one's.

/** The fields of a statistics report's entries that the sample reads. */
interface StatsEntry {
  type: string;
  id: string;
  selectedCandidatePairId?: string;
  nominated?: boolean;
  currentRoundTripTime?: number;
}

/** Milliseconds per peer; a peer not connected, without a round trip or without statistics is left out. */
export async function peerRoundTrips(peers: ReadonlyMap<string, { pc: RTCPeerConnection }>): Promise<Record<string, number>> {
  const report: Record<string, number> = {};
  for (const [peerId, peer] of peers) {
    if (peer.pc.connectionState !== 'connected') continue;
    try {
      const stats = await peer.pc.getStats();
      let selectedPair: string | undefined;
      stats.forEach((entry: StatsEntry) => {
        if (entry.type === 'transport') selectedPair = entry.selectedCandidatePairId || undefined;
      });
      stats.forEach((entry: StatsEntry) => {
        if (entry.type !== 'candidate-pair') return;
        const matches = selectedPair !== undefined ? entry.id === selectedPair : entry.nominated === true;
        const roundTrip = entry.currentRoundTripTime;
        if (matches && roundTrip !== undefined && Number.isFinite(roundTrip)) {
          report[peerId] = Math.round(roundTrip * 1000);
        }
      });
    } catch {
      // A peer without statistics is left out of the report.
    }
  }
  return report;
}

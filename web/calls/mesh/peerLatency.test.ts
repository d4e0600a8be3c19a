import { describe, expect, it } from 'vitest';
import { peerRoundTrips } from './peerLatency';

describe('peer round trips', () => {
  const peer = (state: string, stats: Record<string, unknown>[] | Error) => ({
    pc: {
      connectionState: state,
      getStats: async () => {
        if (stats instanceof Error) throw stats;
        return new Map(stats.map((entry, index) => [String(index), entry]));
      },
    } as unknown as RTCPeerConnection,
  });
  const pair = (id: string, rtt: unknown, nominated = false) => ({ type: 'candidate-pair', id, currentRoundTripTime: rtt, nominated });

  it.each<[string, ReturnType<typeof peer>, number | undefined]>([
    ['the selected pair', peer('connected', [{ type: 'transport', selectedCandidatePairId: 'p2' }, pair('p1', 0.5, true), pair('p2', 0.0424)]), 42],
    ['the last transport counts, here without a pair: the nominated one', peer('connected', [
      { type: 'transport', selectedCandidatePairId: 'p1' }, { type: 'transport' },
      pair('p1', 0.5), pair('p2', 0.02, true)]), 20],
    ['no selected pair: the nominated one', peer('connected', [pair('p1', 0.5), pair('p2', 0.0306, true)]), 31],
    ['a round trip that is no number', peer('connected', [{ type: 'transport', selectedCandidatePairId: 'p1' }, pair('p1', undefined)]), undefined],
    ['a peer not connected', peer('connecting', [pair('p1', 0.01, true)]), undefined],
    ['statistics that fail', peer('connected', new Error('gone')), undefined],
  ])('%s', async (_name, state, expected) => {
    expect(await peerRoundTrips(new Map([['u2', state]]))).toEqual(expected === undefined ? {} : { u2: expected });
  });

  it('each connected peer by itself: one that fails leaves the others', async () => {
    const peers = new Map([
      ['a', peer('connected', [pair('p1', 0.011, true)])],
      ['b', peer('connected', new Error('gone'))],
      ['c', peer('connected', [pair('p1', 0.022, true)])],
    ]);
    expect(await peerRoundTrips(peers)).toEqual({ a: 11, c: 22 });
  });
});

import { describe, expect, it } from 'vitest';
import { shownScreenPeer } from './shownScreen';

const streams = (...peers: string[]) => new Map(peers.map((peer) => [peer, {} as MediaStream]));
const hidden = (entries: Record<string, boolean> = {}) => new Map(Object.entries(entries));

describe('the shown screen', () => {
  it.each([
    ['no screens', streams(), hidden(), '', ''],
    ['the first to arrive without a selection', streams('b', 'c'), hidden(), '', 'b'],
    ['the selected second peer', streams('b', 'c'), hidden(), 'c', 'c'],
    ['the selected peer stopped: back to the first', streams('b'), hidden(), 'c', 'b'],
    ['the selected peer shares again: back to it', streams('b', 'c'), hidden(), 'c', 'c'],
    ['the selected screen hidden: the other one', streams('b', 'c'), hidden({ c: true }), 'c', 'b'],
    ['the first hidden: the second', streams('b', 'c'), hidden({ b: true }), '', 'c'],
    ['every screen hidden: none', streams('b', 'c'), hidden({ b: true, c: true }), 'b', ''],
    ['asked for again counts as visible', streams('b'), hidden({ b: false }), '', 'b'],
    ['a selected peer without a screen', streams(), hidden(), 'c', ''],
  ])('%s', (_name, received, hiddenScreens, selected, shown) => {
    expect(shownScreenPeer(received, hiddenScreens, selected)).toBe(shown);
  });
});

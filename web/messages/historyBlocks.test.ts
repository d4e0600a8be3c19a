import { describe, expect, it } from 'vitest';
import { BLOCK_SIZE, planBlocks, type HistoryBlock } from './historyBlocks';

type Msg = { id: number };

const messages = (from: number, to: number): Msg[] => Array.from({ length: to - from }, (_, i) => ({ id: from + i }));

// Stored blocks of `sizes` over consecutive messages from 0, named b0, b1, ...
function storedBlocks(sizes: number[]): { blocks: HistoryBlock<Msg>[]; list: Msg[] } {
  const list: Msg[] = [];
  const blocks = sizes.map((size, index) => {
    const block = { id: `b${index}`, messages: messages(list.length, list.length + size) };
    list.push(...block.messages);
    return block;
  });
  return { blocks, list };
}

const plan = (blocks: HistoryBlock<Msg>[], list: Msg[]) => {
  let next = 0;
  return planBlocks(blocks, list, () => `n${(next += 1)}`);
};

describe('planBlocks', () => {
  // Each case: the stored block sizes, the new list made from the stored one, the ids of the
  // old blocks kept and how many messages are written.
  it.each<[string, number[], (list: Msg[]) => Msg[], string[], number]>([
    ['one appended fills the last block that is not full', [50, 50, 20], (l) => [...l, { id: 1e6 }], ['b0', 'b1'], 21],
    ['one appended after a full last block starts a block', [50, 50], (l) => [...l, { id: 1e6 }], ['b0', 'b1'], 1],
    ['the oldest cut and one appended: the first and last blocks only', [50, 50, 50, 30],
      (l) => [...l.slice(1), { id: 1e6 }], ['b1', 'b2'], 49 + 31],
    ['a message changed in the middle writes its block', [50, 50, 50],
      (l) => l.map((m) => (m.id === 70 ? { id: 70 } : m)), ['b0', 'b2'], 50],
    ['a message removed writes its block', [50, 50, 50], (l) => l.filter((m) => m.id !== 120), ['b0', 'b1'], 49],
    ['one inserted between blocks of the same list joins no full block', [50, 50],
      (l) => [...l.slice(0, 50), { id: 1e6 }, ...l.slice(50)], ['b0', 'b1'], 1],
    ['nothing changed writes nothing', [50, 50, 7], (l) => l, ['b0', 'b1', 'b2'], 0],
    ['nothing stored writes the whole list', [], () => messages(0, 120), [], 120],
    ['all gone drops every block', [50, 10], () => [], [], 0],
    ['many small blocks are cut anew', Array.from({ length: 40 }, () => 1), (l) => [...l, { id: 1e6 }], [], 41],
  ])('%s', (_name, sizes, change, keptIds, writtenCount) => {
    const { blocks, list } = storedBlocks(sizes);
    const next = change(list);
    const result = plan(blocks, next);
    expect(result.blocks.flatMap((block) => block.messages)).toEqual(next);
    result.blocks.flatMap((block) => block.messages).forEach((message, index) => expect(message).toBe(next[index]));
    for (const block of result.blocks) expect(block.messages.length).toBeLessThanOrEqual(BLOCK_SIZE);
    const kept = result.blocks.filter((block) => blocks.includes(block)).map((block) => block.id);
    expect(kept).toEqual(keptIds);
    expect(result.written.reduce((sum, block) => sum + block.messages.length, 0)).toBe(writtenCount);
    expect(result.written.every((block) => !blocks.includes(block))).toBe(true);
    expect(result.dropped.sort()).toEqual(blocks.map((block) => block.id).filter((id) => !keptIds.includes(id)).sort());
  });

  it('a stream of appended messages, the oldest cut past a limit, keeps blocks full and each write small', () => {
    const limit = 6 * BLOCK_SIZE;
    let { blocks, list } = storedBlocks([]);
    let largest = 0;
    for (let id = 0; id < limit + 3 * BLOCK_SIZE; id += 1) {
      list = [...list, { id }].slice(-limit);
      const result = plan(blocks, list);
      largest = Math.max(largest, result.written.reduce((sum, block) => sum + block.messages.length, 0));
      expect(result.blocks.flatMap((block) => block.messages)).toEqual(list);
      // Ids unique across the steps, as the store's are.
      blocks = result.blocks.map((block) => (blocks.includes(block) ? block : { ...block, id: `${id}:${block.id}` }));
    }
    expect(largest).toBeLessThanOrEqual(2 * BLOCK_SIZE);
    expect(blocks.length).toBeLessThanOrEqual(limit / BLOCK_SIZE + 2);
  });
});

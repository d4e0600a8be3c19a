import { describe, expect, it } from 'vitest';
import { groupBlocks, type MessageBlock } from './messageBlocks';

type Item = { id: string; body: string };
const SIZE = 3;

// A list as letters: each letter a message of that id; an upper-case letter is a changed copy.
function listOf(letters: string, previous: readonly Item[]): Item[] {
  const byId = new Map(previous.map((item) => [item.id, item]));
  return [...letters].map((letter) => {
    const id = letter.toLowerCase();
    const kept = byId.get(id);
    return kept && letter === id ? kept : { id, body: letter };
  });
}

const shape = (blocks: readonly MessageBlock<Item>[]) => blocks.map((block) => block.messages.map((item) => item.id).join('')).join(' ');

describe('groupBlocks', () => {
  it.each<[string, string, string, string, boolean[], 'same' | number[]]>([
    // name, previous list, next list, next blocks, which blocks are the previous objects, their keys
    ['the first grouping cuts blocks of the size', '', 'abcdefg', 'abc def g', [false, false, false], [0, 1, 2]],
    ['the same list keeps every block', 'abcdefg', 'abcdefg', 'abc def g', [true, true, true], 'same'],
    ['a new message at the end changes only the last block', 'abcdefg', 'abcdefgh', 'abc def gh', [true, true, false], 'same'],
    ['a full last block: the next message starts a block', 'abcdefghi', 'abcdefghij', 'abc def ghi j', [true, true, true, false], [0, 1, 2, 3]],
    ['the oldest dropped changes only the first block', 'abcdefg', 'bcdefgh', 'bc def gh', [false, true, false], 'same'],
    ['the first block emptied goes, the rest stay', 'abcdefg', 'defgh', 'def gh', [true, false], [1, 2]],
    ['a changed message renews its block alone', 'abcdefg', 'abcdEfg', 'abc def g', [true, false, true], 'same'],
    ['a deleted message renews its block alone', 'abcdefg', 'abcdfg', 'abc df g', [true, false, true], 'same'],
    ['older messages before the first block form blocks of their own', 'abcdefg', 'xyabcdefg', 'xy abc def g', [false, true, true, true], [3, 0, 1, 2]],
    ['a message put into a full block: the overflow is a block of its own', 'abcdefg', 'abxcdefg', 'abx c def g', [false, false, true, true], [0, 3, 1, 2]],
    ['a block whose first message was deleted continues the block before it', 'abcdefg', 'abcefg', 'abc ef g', [true, false, true], [0, 1, 2]],
  ])('%s', (_name, before, after, expected, kept, keys) => {
    const previousList = listOf(before, []);
    const previous = groupBlocks([], previousList, SIZE);
    const next = groupBlocks(previous, listOf(after, previousList), SIZE);
    expect(shape(next)).toBe(expected);
    expect(next.map((block) => previous.includes(block))).toEqual(kept);
    const expectedKeys = keys === 'same' ? previous.map((block) => block.key) : keys;
    expect(next.map((block) => block.key)).toEqual(expectedKeys);
  });
});

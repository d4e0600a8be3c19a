import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../core/protocol';
import { keepShown } from './shownList';

const message = (id: string, body = 'привет', extra: Record<string, unknown> = {}): ChatMessage => ({
  id, room_id: 'r1', user_id: 'u1', username: 'bob', body, created_at: '2026-01-01T00:00:00Z', ...extra,
});

describe('keepShown', () => {
  it.each<[string, ChatMessage[], ChatMessage[], boolean[]]>([
    ['equal copies keep the shown objects', [message('a'), message('b')], [message('a'), message('b')], [true, true]],
    ['a changed field takes the new object', [message('a'), message('b')], [message('a'), message('b', 'изменено')], [true, false]],
    ['a field added or taken away takes the new object', [message('a', 'x', { image_id: 'i' }), message('b')],
      [message('a', 'x'), message('b', 'привет', { image_id: 'i' })], [false, false]],
    ['equal nested values count as equal', [message('a', 'x', { reactions: [{ n: 1 }] })],
      [message('a', 'x', { reactions: [{ n: 1 }] })], [true]],
    ['a changed nested value takes the new object', [message('a', 'x', { reactions: [{ n: 1 }] })],
      [message('a', 'x', { reactions: [{ n: 2 }] })], [false]],
    ['a new id, and the oldest gone', [message('a'), message('b')], [message('b'), message('c')], [true, false]],
    ['nothing shown yet', [], [message('a')], [false]],
  ])('%s', (_name, shown, next, kept) => {
    const result = keepShown(shown, next);
    expect(result).toEqual(next);
    expect(result.map((item) => shown.includes(item))).toEqual(kept);
  });
});

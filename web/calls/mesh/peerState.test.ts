import { randomUUID } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { isPolite } from './peerState';

describe('politeness', () => {
  it('exactly one side of a pair is polite, and the order is the locale-aware one for the server\'s ids', () => {
    const russian = new Intl.Collator('ru');
    for (let i = 0; i < 2000; i++) {
      const [a, b] = [randomUUID(), randomUUID()];
      expect(isPolite(a, b)).not.toBe(isPolite(b, a));
      expect([isPolite(a, b), isPolite(a, b)]).toEqual([a.localeCompare(b) > 0, russian.compare(a, b) > 0]);
    }
  });
});

// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemberBudget, MEMBER_TOKENS, TOKEN_BACK_MS, type MemberBudget } from './memberBudget';

let budget: MemberBudget;
let ran: string[];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
  budget = createMemberBudget();
  ran = [];
});

afterEach(() => {
  vi.useRealTimers();
});

const step = (name: string) => () => void ran.push(name);

describe('one member\'s budget', () => {
  it('spends its tokens, refuses past them, and gets one back each interval up to the whole budget', () => {
    const spent = Array.from({ length: MEMBER_TOKENS + 2 }, () => budget.spend('eve'));
    expect(spent).toEqual([...Array<boolean>(MEMBER_TOKENS).fill(true), false, false]);
    vi.advanceTimersByTime(TOKEN_BACK_MS - 1);
    expect(budget.spend('eve')).toBe(false);
    vi.advanceTimersByTime(1);
    expect([budget.spend('eve'), budget.spend('eve')]).toEqual([true, false]);
    vi.advanceTimersByTime(TOKEN_BACK_MS * 100);
    expect(Array.from({ length: MEMBER_TOKENS + 1 }, () => budget.spend('eve')).filter(Boolean)).toHaveLength(MEMBER_TOKENS);
  });

  it('another member\'s flood leaves it whole', () => {
    for (let i = 0; i < 1_000; i += 1) budget.spend('eve');
    expect(Array.from({ length: MEMBER_TOKENS }, () => budget.spend('bob'))).toEqual(Array<boolean>(MEMBER_TOKENS).fill(true));
  });

  it('a step runs at once on a token; past them the latest of each key waits for the next token, in order', () => {
    for (let i = 0; i < MEMBER_TOKENS; i += 1) budget.whenAllowed('eve', 'offer', step(`offer ${i}`));
    for (let i = MEMBER_TOKENS; i < 1_000; i += 1) budget.whenAllowed('eve', 'offer', step(`offer ${i}`));
    budget.whenAllowed('eve', 'screen', step('screen'));
    expect(ran).toEqual(Array.from({ length: MEMBER_TOKENS }, (_, i) => `offer ${i}`));
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(TOKEN_BACK_MS);
    expect(ran.slice(MEMBER_TOKENS)).toEqual(['offer 999']);
    vi.advanceTimersByTime(TOKEN_BACK_MS);
    expect(ran.slice(MEMBER_TOKENS)).toEqual(['offer 999', 'screen']);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a token given back (the user answered) runs the step waiting for it at once', () => {
    for (let i = 0; i < MEMBER_TOKENS; i += 1) budget.spend('eve');
    budget.whenAllowed('eve', 'offer', step('offer'));
    budget.giveBack('eve');
    expect([ran, vi.getTimerCount()]).toEqual([['offer'], 0]);
    budget.giveBack('eve');
    budget.giveBack('eve');
    expect(Array.from({ length: MEMBER_TOKENS + 1 }, () => budget.spend('eve')).filter(Boolean)).toHaveLength(2);
  });

  it('a waiting step dropped never runs, and its timer goes with the last one', () => {
    for (let i = 0; i < MEMBER_TOKENS; i += 1) budget.spend('eve');
    budget.whenAllowed('eve', 'offer', step('offer'));
    budget.whenAllowed('eve', 'screen', step('screen'));
    budget.drop('eve', 'offer');
    expect(vi.getTimerCount()).toBe(1);
    budget.drop('eve', 'screen');
    budget.drop('bob', 'offer');
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(TOKEN_BACK_MS * 4);
    expect(ran).toEqual([]);
  });
});

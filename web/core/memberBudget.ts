// What one member of the room may cost this page through the peer messages it can send again
// and again (offers, withdrawals, refusals in "Не беспокоить", control requests, screen
// announcements and wishes, frames whose handling fails): each thing it puts in front of the
// user, or work it makes the page do again, takes one of the member's tokens, and tokens come
// back a few a minute. A notice without a token is not shown; a step that shows the member's
// latest state waits for the next token, so a flood is answered once with where it ended. What
// the user answered (an offer, a request) was wanted: it gives its token back.
export const MEMBER_TOKENS = 4;
export const TOKEN_BACK_MS = 15_000;

interface Allowance {
  tokens: number;
  /** When the allowance last counted its tokens back. */
  counted: number;
  /** Steps waiting for a token, by key, oldest first. */
  waiting: Map<string, () => void>;
  timer: ReturnType<typeof setTimeout> | null;
}

export interface MemberBudget {
  /** Takes one of the member's tokens; false when none is left. */
  spend(member: string): boolean;
  /** Runs `step` now on a token, else once one comes back; a later step of the member under the same key replaces it. */
  whenAllowed(member: string, key: string, step: () => void): void;
  /** Forgets the member's step waiting under the key. */
  drop(member: string, key: string): void;
  /** The user answered what the member put in front of them: its token comes back. */
  giveBack(member: string): void;
}

export function createMemberBudget(now: () => number = () => performance.now()): MemberBudget {
  const allowances = new Map<string, Allowance>();

  function allowance(member: string): Allowance {
    let held = allowances.get(member);
    if (!held) {
      held = { tokens: MEMBER_TOKENS, counted: now(), waiting: new Map(), timer: null };
      allowances.set(member, held);
    }
    const back = Math.floor((now() - held.counted) / TOKEN_BACK_MS);
    if (back > 0) {
      held.tokens = Math.min(MEMBER_TOKENS, held.tokens + back);
      held.counted = held.tokens === MEMBER_TOKENS ? now() : held.counted + back * TOKEN_BACK_MS;
    }
    return held;
  }

  function spend(member: string): boolean {
    const held = allowance(member);
    if (held.tokens === 0) return false;
    held.tokens -= 1;
    return true;
  }

  /** Runs the member's waiting steps while tokens last, and waits for the next token for the rest. */
  function runWaiting(member: string): void {
    const held = allowance(member);
    held.timer = null;
    for (const [key, step] of Array.from(held.waiting)) {
      if (!spend(member)) break;
      held.waiting.delete(key);
      step();
    }
    if (held.waiting.size > 0 && held.timer === null) {
      held.timer = setTimeout(() => runWaiting(member), held.counted + TOKEN_BACK_MS - now());
    }
  }

  return {
    spend,
    whenAllowed(member, key, step) {
      const held = allowance(member);
      held.waiting.delete(key);
      held.waiting.set(key, step);
      if (held.timer === null) runWaiting(member);
    },
    giveBack(member) {
      const held = allowance(member);
      held.tokens = Math.min(MEMBER_TOKENS, held.tokens + 1);
      if (held.timer !== null) {
        clearTimeout(held.timer);
        runWaiting(member);
      }
    },
    drop(member, key) {
      const held = allowances.get(member);
      if (!held?.waiting.delete(key) || held.waiting.size > 0 || held.timer === null) return;
      clearTimeout(held.timer);
      held.timer = null;
    },
  };
}

const budgets = new WeakMap<object, MemberBudget>();

/** The budget of every member a session meets: it goes with the session. */
export function memberBudgetOf(session: object): MemberBudget {
  let budget = budgets.get(session);
  if (!budget) {
    budget = createMemberBudget();
    budgets.set(session, budget);
  }
  return budget;
}

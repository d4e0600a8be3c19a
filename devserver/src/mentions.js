// @ts-check
// Which members a text mentions, at a cost that grows with the text, not with the members or
// their names.
import { nameKey } from './names.js';

// A character that would make the name go on: "@ivanov" does not mention "ivan".
const NAME_GOES_ON = /[\p{L}\p{M}\p{N}\p{Pc}]/uy;
// Where a name may end: before every code point that does not go on, and at the text's end.
const END = -1;
const AT = /** @type {number} */ ('@'.codePointAt(0));

/**
 * Whether the code point at `at` of `text` does not go on a name.
 * @param {string} text
 * @param {number} at
 */
function ends(text, at) {
  NAME_GOES_ON.lastIndex = at;
  return !NAME_GOES_ON.test(text);
}

/**
 * Visits a text's code points from its last, each followed by an END where a name may end
 * before it; the END of the text's end comes first. So "a name not followed by a letter" read
 * backwards is a plain match of END and the name.
 * @param {string} text
 * @param {(symbol: number) => void} visit
 */
function backwards(text, visit) {
  visit(END);
  for (let at = text.length - 1; at >= 0; at -= 1) {
    if (at > 0 && (text.charCodeAt(at) & 0xFC00) === 0xDC00 && (text.charCodeAt(at - 1) & 0xFC00) === 0xD800) at -= 1;
    visit(/** @type {number} */ (text.codePointAt(at)));
    if (ends(text, at)) visit(END);
  }
}

/**
 * A state of the automaton: `longest` is the user id whose "@", key and END is the longest
 * such pattern that the state's path read backwards begins with.
 * @typedef {{ next: Map<number, State>, fail: State | null, own: string, longest: string }} State
 */

/**
 * The automaton of the patterns "@", key, END, each read backwards: run over a text from its
 * end, its state at an "@" names the longest pattern that starts there (Aho–Corasick: every
 * code point is read once, and failing over costs no more than the reading did).
 * @param {Map<string, string>} ids by key
 * @returns {State}
 */
function automaton(ids) {
  /** @type {State} */
  const root = { next: new Map(), fail: null, own: '', longest: '' };
  for (const [key, id] of ids) {
    // The END that a "@" is read with is no part of the pattern: the match is at the "@".
    /** @type {number[]} */
    const pattern = [];
    backwards(`@${key}`, (symbol) => pattern.push(symbol));
    pattern.pop();
    let state = root;
    for (const symbol of pattern) {
      let next = state.next.get(symbol);
      if (!next) { next = { next: new Map(), fail: root, own: '', longest: '' }; state.next.set(symbol, next); }
      state = next;
    }
    state.own = id;
  }
  // Breadth first, so a state's failure is done before its own.
  /** @type {State[]} */
  const queue = [root];
  for (let at = 0; at < queue.length; at += 1) {
    const state = /** @type {State} */ (queue[at]);
    state.longest = state.own || (state.fail?.longest ?? '');
    for (const [symbol, next] of state.next) {
      next.fail = state === root ? root : step(/** @type {State} */ (state.fail), symbol);
      queue.push(next);
    }
  }
  return root;
}

/**
 * The state after `symbol`, falling back along the failures.
 * @param {State} from
 * @param {number} symbol
 */
function step(from, symbol) {
  for (let state = from; ; state = /** @type {State} */ (state.fail)) {
    const next = state.next.get(symbol);
    if (next) return next;
    if (!state.fail) return state;
  }
}

/** @type {WeakMap<Map<string, unknown>, { ids: Set<string>, root: State }>} */
const automata = new WeakMap();

/**
 * The automaton of a community's member names, made again only when its members have changed
 * (a name never changes).
 * @param {Map<string, unknown>} members by user id
 * @param {(userId: string) => string} nameOf
 */
function automatonOf(members, nameOf) {
  const kept = automata.get(members);
  if (kept && kept.ids.size === members.size && [...members.keys()].every((id) => kept.ids.has(id))) return kept.root;
  /** @type {Map<string, string>} */
  const ids = new Map();
  for (const id of members.keys()) {
    const key = nameKey(nameOf(id));
    if (key !== '') ids.set(key, id);
  }
  const root = automaton(ids);
  automata.set(members, { ids: new Set(members.keys()), root });
  return root;
}

/**
 * The members a text mentions, by user id: at each "@" the member whose name follows it
 * (by the names' key, so in any case and spelled with look-alikes), the longest such name
 * that is not the start of a longer word.
 * @param {string} body
 * @param {Map<string, unknown>} members by user id
 * @param {(userId: string) => string} nameOf
 * @returns {Set<string>}
 */
export function mentionedMembers(body, members, nameOf) {
  /** @type {Set<string>} */
  const mentioned = new Set();
  if (!body.includes('@')) return mentioned;
  const root = automatonOf(members, nameOf);
  let state = root;
  backwards(nameKey(body), (symbol) => {
    state = step(state, symbol);
    if (symbol === AT && state.longest !== '') mentioned.add(state.longest);
  });
  return mentioned;
}

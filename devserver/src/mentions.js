// @ts-check
// Which members a text mentions, at a cost that grows with the text, not with the members.
import { nameKey } from './names.js';

// A character that would make the name go on: "@ivanov" does not mention "ivan".
const NAME_GOES_ON = /^[\p{L}\p{M}\p{N}\p{Pc}]/u;

/** @typedef {{ next: Map<string, Branch>, key: string }} Branch */

/**
 * The names' keys as a tree by their code units, so each "@" costs the length of the longest
 * name that follows it, whatever the number of names.
 * @param {string[]} keys
 * @returns {Branch}
 */
function keyTree(keys) {
  /** @type {Branch} */
  const root = { next: new Map(), key: '' };
  for (const key of keys) {
    let branch = root;
    for (let at = 0; at < key.length; at += 1) {
      let next = branch.next.get(key.charAt(at));
      if (!next) { next = { next: new Map(), key: '' }; branch.next.set(key.charAt(at), next); }
      branch = next;
    }
    branch.key = key;
  }
  return root;
}

/** @type {WeakMap<Map<string, unknown>, { ids: Set<string>, tree: Branch }>} */
const trees = new WeakMap();

/**
 * The tree of a community's member names, made again only when its members have changed (a
 * name never changes).
 * @param {Map<string, unknown>} members by user id
 * @param {(userId: string) => string} nameOf
 */
function treeOf(members, nameOf) {
  const kept = trees.get(members);
  if (kept && kept.ids.size === members.size && [...members.keys()].every((id) => kept.ids.has(id))) return kept.tree;
  const tree = keyTree([...members.keys()].map((id) => nameKey(nameOf(id))).filter((key) => key !== ''));
  trees.set(members, { ids: new Set(members.keys()), tree });
  return tree;
}

/**
 * The member names a text mentions, by their keys: at each "@" the longest name that follows
 * it (in any case) and is not the start of a longer word.
 * @param {string} body
 * @param {Map<string, unknown>} members by user id
 * @param {(userId: string) => string} nameOf
 * @returns {Set<string>}
 */
export function mentionedKeys(body, members, nameOf) {
  /** @type {Set<string>} */
  const mentioned = new Set();
  const text = nameKey(body);
  if (!text.includes('@')) return mentioned;
  const tree = treeOf(members, nameOf);
  for (let at = text.indexOf('@'); at >= 0; at = text.indexOf('@', at + 1)) {
    let longest = '';
    let branch = tree;
    for (let end = at + 1; end < text.length; end += 1) {
      const next = branch.next.get(text.charAt(end));
      if (!next) break;
      branch = next;
      if (branch.key !== '' && !NAME_GOES_ON.test(text.slice(end + 1, end + 3))) longest = branch.key;
    }
    if (longest !== '') mentioned.add(longest);
  }
  return mentioned;
}

// @ts-check
// Pins, deletions and the ids senders gave their texts, of every conversation, by scope
// ("room:<id>" or "direct:<id>"), and the terms the server keeps chat for. Whoever keeps more
// for a message (its picture) registers a deletion hook and drops it there.
import { SentTexts } from './sentTexts.js';

/** @import { ChatMessage, DirectMessage } from './protocol.js' */

const DAY_MS = 24 * 60 * 60 * 1000;
/** Channel and direct text older than this is not served. */
export const TEXT_KEPT_MS = 10 * DAY_MS;
export const PIN_KEPT_MS = 365 * DAY_MS;
/** Pins one user may hold over the whole application. */
export const PINS_PER_USER = 10;

/**
 * @typedef {object} PinRecord
 * @property {string} id the pinned message's id
 * @property {string} username the message's author
 * @property {string} pinned_by
 * @property {string} pinned_by_name
 * @property {string} expires_at
 * @property {string} body
 * @property {string} image_id empty for a text message
 * @property {string} created_at the message's creation time
 */

/** @typedef {(scope: string, message: ChatMessage | DirectMessage) => void} DeletionHook */

/**
 * Whether a message is still inside the text term at the clock's time.
 * @param {{ created_at: string }} message
 * @param {number} nowMs
 */
export function textKept(message, nowMs) {
  return nowMs - Date.parse(message.created_at) < TEXT_KEPT_MS;
}

export class ChatRecords {
  /** @type {Map<string, PinRecord[]>} scope -> pins, oldest first */
  #pins = new Map();
  /** @type {Map<string, Set<string>>} scope -> ids of deleted messages */
  #deleted = new Map();
  /** @type {DeletionHook[]} */
  #hooks = [];
  /** What became of each text a sender gave an id. */
  sent = new SentTexts();

  /**
   * Runs after every deletion, with the removed message.
   * @param {DeletionHook} hook
   */
  onDeleted(hook) {
    this.#hooks.push(hook);
  }

  /**
   * @param {string} scope
   * @param {number} nowMs
   */
  pinsOf(scope, nowMs) {
    return (this.#pins.get(scope) ?? []).filter((pin) => Date.parse(pin.expires_at) > nowMs);
  }

  /**
   * The user's pins that have not lapsed, in the scopes `reachable` lets the user see: a pin
   * left behind in a community, call or friendship the user lost can be neither seen nor
   * unpinned, so it holds no place of the user's ten.
   * @param {string} userId
   * @param {number} nowMs
   * @param {(scope: string) => boolean} reachable
   */
  ownCount(userId, nowMs, reachable) {
    let count = 0;
    for (const scope of this.#pins.keys()) {
      const own = this.pinsOf(scope, nowMs).filter((pin) => pin.pinned_by === userId).length;
      if (own > 0 && reachable(scope)) count += own;
    }
    return count;
  }

  /**
   * @param {string} scope
   * @param {string} messageId
   * @param {number} nowMs
   */
  pinned(scope, messageId, nowMs) {
    return this.pinsOf(scope, nowMs).find((pin) => pin.id === messageId);
  }

  /**
   * Replaces any earlier pin of the same message; lapsed pins go.
   * @param {string} scope
   * @param {PinRecord} pin
   * @param {number} nowMs
   */
  pin(scope, pin, nowMs) {
    this.#pins.set(scope, [...this.pinsOf(scope, nowMs).filter((known) => known.id !== pin.id), pin]);
  }

  /**
   * @param {string} scope
   * @param {string} messageId
   */
  unpin(scope, messageId) {
    const left = (this.#pins.get(scope) ?? []).filter((pin) => pin.id !== messageId);
    if (left.length === 0) this.#pins.delete(scope);
    else this.#pins.set(scope, left);
  }

  /**
   * Removes the message from its list, with its pins; its id stays listed as deleted.
   * @template {ChatMessage | DirectMessage} T
   * @param {string} scope
   * @param {T[]} messages the scope's stored list
   * @param {T} message
   */
  delete(scope, messages, message) {
    const index = messages.indexOf(message);
    if (index >= 0) messages.splice(index, 1);
    this.unpin(scope, message.id);
    let ids = this.#deleted.get(scope);
    if (!ids) {
      ids = new Set();
      this.#deleted.set(scope, ids);
    }
    ids.add(message.id);
    this.sent.deleted(scope, message);
    for (const hook of this.#hooks) hook(scope, message);
  }

  /** @param {string} scope */
  deletedIds(scope) {
    return [...(this.#deleted.get(scope) ?? [])];
  }

  /**
   * Forgets a scope that no longer exists (a removed room).
   * @param {string} scope
   */
  drop(scope) {
    this.#pins.delete(scope);
    this.#deleted.delete(scope);
    this.sent.drop(scope);
  }
}

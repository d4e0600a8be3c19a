// @ts-check
// The ids senders gave their texts, by scope and sender: a text sent again under its id finds
// what became of the first one, the stored message or the id of the deleted one, without
// reading the scope's messages. A kept message's id goes when the message falls out of the
// kept history; a deleted one's stays as long as the scope's deleted ids.

/** @import { ChatMessage, DirectMessage } from './protocol.js' */

/** @typedef {{ message: ChatMessage | DirectMessage } | { deletedId: string }} SentText */

/** The id a client may give its text. */
const CLIENT_ID = /^[A-Za-z0-9_-]{1,64}$/;

/**
 * The well-formed client id of a frame or request, else undefined.
 * @param {unknown} value
 */
export function clientIdOf(value) {
  return typeof value === 'string' && CLIENT_ID.test(value) ? value : undefined;
}

/**
 * @param {string} userId
 * @param {string} clientId
 */
const keyOf = (userId, clientId) => `${userId}\n${clientId}`;

export class SentTexts {
  /** @type {Map<string, Map<string, SentText>>} scope -> sender and id -> what became of the text */
  #byScope = new Map();

  /**
   * @param {string} scope
   * @param {string} userId
   * @param {string} clientId
   * @returns {SentText | undefined}
   */
  find(scope, userId, clientId) {
    return this.#byScope.get(scope)?.get(keyOf(userId, clientId));
  }

  /**
   * A message just stored; one without a client id is not kept here.
   * @param {string} scope
   * @param {ChatMessage | DirectMessage} message
   */
  stored(scope, message) {
    if (typeof message.client_id !== 'string') return;
    let sent = this.#byScope.get(scope);
    if (!sent) {
      sent = new Map();
      this.#byScope.set(scope, sent);
    }
    sent.set(keyOf(message.user_id, message.client_id), { message });
  }

  /**
   * A message that left the kept history with the cap: its id goes too.
   * @param {string} scope
   * @param {ChatMessage | DirectMessage} message
   */
  dropped(scope, message) {
    if (typeof message.client_id !== 'string') return;
    const sent = this.#byScope.get(scope);
    const key = keyOf(message.user_id, message.client_id);
    const entry = sent?.get(key);
    if (entry && 'message' in entry && entry.message === message) sent?.delete(key);
  }

  /**
   * A message deleted: a repeat of its id is answered as deleted.
   * @param {string} scope
   * @param {ChatMessage | DirectMessage} message
   */
  deleted(scope, message) {
    if (typeof message.client_id !== 'string') return;
    this.#byScope.get(scope)?.set(keyOf(message.user_id, message.client_id), { deletedId: message.id });
  }

  /**
   * Forgets a scope that no longer exists.
   * @param {string} scope
   */
  drop(scope) {
    this.#byScope.delete(scope);
  }
}

// @ts-check
// The in-memory state of one server: accounts, tokens, contacts, communities, rooms and
// messages. A new process starts empty; closing the server keeps it.

/** @import { ChatMessage, CommunityRole, DirectMessage, PresenceMode, Room } from './protocol.js' */

/**
 * @typedef {object} User
 * @property {string} id
 * @property {string} username
 * @property {string} passwordHash
 * @property {string} avatar_version
 * @property {PresenceMode} mode
 * @property {string} last_seen
 * @property {boolean} [reconnecting] the connection dropped a moment ago; the grace runs
 */

/**
 * @typedef {object} ContactEntry
 * @property {string} a
 * @property {string} b
 * @property {'pending' | 'accepted'} status
 * @property {string} requested_by
 */

/**
 * @typedef {object} Community
 * @property {string} id
 * @property {string} name
 * @property {string} owner_id
 * @property {Map<string, CommunityRole>} members user id -> role
 * @property {Set<string>} invites
 */

/**
 * @typedef {object} Conversation
 * @property {string} id
 * @property {[string, string]} members
 * @property {DirectMessage[]} messages
 */

/** The key of an unordered pair of user ids. */
export function pairKey(/** @type {string} */ a, /** @type {string} */ b) {
  return a < b ? `${a}|${b}` : `${b}|${a}`;
}

export class Store {
  /** @param {number} historyKept messages kept per room and per conversation; older ones go */
  constructor(historyKept) {
    this.historyKept = historyKept;
  }

  /** @type {Map<string, User>} */
  users = new Map();
  /** @type {Map<string, string>} lower-case name -> user id */
  byName = new Map();
  /** @type {Map<string, string>} token -> user id */
  tokens = new Map();
  /** @type {Map<string, ContactEntry>} pair key -> entry */
  contacts = new Map();
  /** @type {Map<string, Community>} */
  communities = new Map();
  /** @type {Map<string, Room>} */
  rooms = new Map();
  /** @type {Map<string, ChatMessage[]>} room id -> messages, oldest first */
  roomMessages = new Map();
  /** @type {Map<string, string>} pair key -> conversation id */
  directs = new Map();
  /** @type {Map<string, Conversation>} */
  conversations = new Map();

  /**
   * @param {string} token
   * @returns {User | undefined}
   */
  userOfToken(token) {
    const id = this.tokens.get(token);
    return id === undefined ? undefined : this.users.get(id);
  }

  /**
   * @param {string} a
   * @param {string} b
   */
  areFriends(a, b) {
    return this.contacts.get(pairKey(a, b))?.status === 'accepted';
  }

  /**
   * The ids of the user's accepted contacts.
   * @param {string} userId
   */
  friendsOf(userId) {
    /** @type {string[]} */
    const ids = [];
    for (const entry of this.contacts.values()) {
      if (entry.status !== 'accepted') continue;
      if (entry.a === userId) ids.push(entry.b);
      else if (entry.b === userId) ids.push(entry.a);
    }
    return ids;
  }

  /**
   * @param {string} roomId
   * @param {ChatMessage} message
   */
  addRoomMessage(roomId, message) {
    let messages = this.roomMessages.get(roomId);
    if (!messages) {
      messages = [];
      this.roomMessages.set(roomId, messages);
    }
    messages.push(message);
    if (messages.length > this.historyKept) messages.splice(0, messages.length - this.historyKept);
  }

  /**
   * The newest messages of a room, oldest first.
   * @param {string} roomId
   * @param {number} count
   */
  roomHistory(roomId, count) {
    return (this.roomMessages.get(roomId) ?? []).slice(-count);
  }

  /**
   * @param {Conversation} conversation
   * @param {DirectMessage} message
   */
  addDirectMessage(conversation, message) {
    conversation.messages.push(message);
    const over = conversation.messages.length - this.historyKept;
    if (over > 0) conversation.messages.splice(0, over);
  }
}

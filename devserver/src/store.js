// @ts-check
// The in-memory state of one server: accounts, tokens, contacts, communities, rooms and
// messages. A new process starts empty; closing the server keeps it.

import { ChatRecords } from './chatRecords.js';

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
 * An additional role: a name, a colour and the five rights it adds.
 * @typedef {object} Role
 * @property {string} id
 * @property {string} name
 * @property {string} color "#" and six hex digits
 * @property {boolean} manage_channels
 * @property {boolean} invite_members
 * @property {boolean} kick_members
 * @property {boolean} rename_server
 * @property {boolean} manage_messages
 */

/**
 * @typedef {object} NotificationSetting
 * @property {'all' | 'mentions' | 'none'} mode
 * @property {boolean} muted
 */

/**
 * @typedef {object} Community
 * @property {string} id
 * @property {string} name
 * @property {string} owner_id
 * @property {Map<string, CommunityRole>} members user id -> base role
 * @property {Map<string, string>} memberRoles user id -> additional role id
 * @property {Map<string, Role>} roles
 * @property {Map<string, number>} invites code -> expiry (server clock, ms)
 * @property {Map<string, NotificationSetting>} notifications user id -> setting; absent is the default
 */

/**
 * A group call: its owner and participants (owner included); it has one voice room.
 * @typedef {object} GroupCall
 * @property {string} id
 * @property {string} owner_id
 * @property {string[]} participants
 */

/**
 * A running attempt of a call: its session id is shared by the parties.
 * @typedef {object} CallAttempt
 * @property {string} callId
 * @property {string} sessionId
 * @property {'ringing' | 'active'} state
 * @property {string} callerId who placed it (the adder for a moved call); the ring comes from them
 * @property {string[]} parties everyone the attempt concerns, the rung included
 * @property {Set<string>} invited the parties this attempt rang
 * @property {Set<string>} rung the invited who have not answered yet
 * @property {ReturnType<typeof setTimeout> | null} timer the end of the ring time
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
  /** @type {Map<string, string>} name key (`nameKey`) -> user id, in the order of registration */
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
  /** @type {Map<string, GroupCall>} */
  groupCalls = new Map();
  /** Pins and deletions of rooms and conversations. */
  chat = new ChatRecords();

  /** @type {Map<string, string>} conversation id -> who first called in it; such a call has a voice room */
  directCalls = new Map();
  /** @type {Map<string, CallAttempt>} call id -> its running attempt */
  callAttempts = new Map();

  /**
   * Who takes part in a call: a group call's participants or a conversation's two members.
   * @param {string} callId
   * @returns {readonly string[] | undefined}
   */
  callParticipants(callId) {
    return this.groupCalls.get(callId)?.participants ?? this.conversations.get(callId)?.members;
  }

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
    this.#keepNewest(`room:${roomId}`, messages, message);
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
    this.#keepNewest(`direct:${conversation.id}`, conversation.messages, message);
  }

  /**
   * Appends to a kept history, which drops its oldest past the cap; the ids their senders gave
   * them follow.
   * @template {ChatMessage | DirectMessage} T
   * @param {string} scope
   * @param {T[]} list
   * @param {T} message
   */
  #keepNewest(scope, list, message) {
    list.push(message);
    this.chat.sent.stored(scope, message);
    if (list.length <= this.historyKept) return;
    for (const dropped of list.splice(0, list.length - this.historyKept)) this.chat.sent.dropped(scope, dropped);
  }
}

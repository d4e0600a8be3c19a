// @ts-check
// The records and frames this server sends and receives. They mirror the client's protocol
// module; every push and answer is checked against these types.

/**
 * @typedef {'online' | 'away' | 'dnd' | 'invisible'} PresenceMode
 * @typedef {PresenceMode | 'reconnecting' | 'offline'} Presence
 * @typedef {'android' | 'windows' | 'linux' | 'web' | 'unknown'} Device
 * @typedef {'owner' | 'admin' | 'member'} CommunityRole
 */

/**
 * @typedef {object} PublicUser
 * @property {string} id
 * @property {string} username
 * @property {string} avatar_version
 */

/**
 * @typedef {PublicUser & {
 *   status: 'pending' | 'accepted',
 *   requested_by: string,
 *   presence: Presence,
 *   last_seen: string | undefined,
 * }} Contact
 */

/**
 * @typedef {object} Room
 * @property {string} id
 * @property {string} name
 * @property {'text' | 'voice'} kind
 * @property {string} community_id
 */

/**
 * @typedef {object} CommunityRecord
 * @property {string} id
 * @property {string} name
 * @property {CommunityRole | undefined} role
 * @property {boolean} manage_channels
 * @property {boolean} invite_members
 * @property {boolean} kick_members
 * @property {boolean} rename_server
 * @property {boolean} manage_messages
 * @property {'mentions'} notification_mode
 * @property {boolean} muted
 */

/**
 * @typedef {object} Bootstrap
 * @property {PublicUser} user
 * @property {unknown[]} iceServers
 * @property {PresenceMode} ownPresence
 * @property {Contact[]} contacts
 * @property {Room[]} rooms
 * @property {CommunityRecord[]} communities
 * @property {unknown[]} calls
 * @property {null} activeCall
 */

/**
 * @typedef {object} ChatMessage
 * @property {string} id
 * @property {string} room_id
 * @property {string} user_id
 * @property {string} username
 * @property {string} body
 * @property {string} created_at
 */

/**
 * @typedef {object} DirectMessage
 * @property {string} id
 * @property {string} user_id
 * @property {string} username
 * @property {string} body
 * @property {string} created_at
 * @property {string} call_id
 */

/**
 * @typedef {object} RoomPeer
 * @property {string} id
 * @property {string} username
 * @property {string} avatar_version
 * @property {Device} device
 */

/**
 * Every frame the server sends.
 * @typedef {{ type: 'auth.ok' }
 *   | { type: 'error', message: string }
 *   | { type: 'pong', sent: number }
 *   | { type: 'contacts.changed' }
 *   | { type: 'contact.presence', userId: string, presence: Presence, last_seen: string }
 *   | { type: 'workspace.changed' }
 *   | { type: 'direct.message', message: DirectMessage }
 *   | { type: 'room.joined', roomId: string, peers: RoomPeer[] }
 *   | { type: 'room.peer_joined', peer: RoomPeer | undefined }
 *   | { type: 'room.peer_left', peerId: string }
 *   | { type: 'room.presence', peers: RoomPeer[] }
 *   | { type: 'chat.history', roomId: string, messages: ChatMessage[] }
 *   | { type: 'chat.message', message: ChatMessage }
 *   | { type: 'rtc.signal', from: string, data: unknown }
 * } ServerFrame
 */

/**
 * A frame from a client as it arrives: an object with a string `type`; its other fields are
 * checked by the handler of that type.
 * @typedef {{ type: string, [field: string]: unknown }} ClientFrame
 */

export {};

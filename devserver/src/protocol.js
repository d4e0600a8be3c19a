// @ts-check
// The records and frames this server sends and receives; every push and answer is checked
// against these types.

/**
 * @typedef {'online' | 'away' | 'dnd' | 'invisible'} PresenceMode
 * @typedef {PresenceMode | 'reconnecting' | 'offline'} Presence
 * @typedef {'android' | 'windows' | 'linux' | 'web' | 'unknown'} Device
 * @typedef {'owner' | 'admin' | 'member'} CommunityRole
 */

/** @import * as Wire from '../../web/core/protocol' */

// The records and frames are the client's own definitions, narrowed where this server
// knows more.

/** @typedef {Wire.User & { avatar_version: string }} PublicUser */
/** @typedef {Wire.Contact & PublicUser & { status: 'pending' | 'accepted', presence: Presence }} Contact */
/** A community's channel, or (community_id empty) a group call's voice room. @typedef {Wire.Room & { kind: 'text' | 'voice', community_id: string }} Room */
/** @typedef {Wire.Community & { role: CommunityRole, role_name: string, notification_mode: 'all' | 'mentions' | 'none', muted: boolean }} CommunityRecord */
/** @typedef {Wire.Bootstrap} Bootstrap */
/** @typedef {Wire.ChatMessage & { room_id: string }} ChatMessage */
/** @typedef {Wire.ChatMessage & { call_id: string }} DirectMessage */
/** @typedef {Wire.RoomPeer & { device: Device, avatar_version: string }} RoomPeer */
/** Every frame the server sends. @typedef {Wire.ServerFrame} ServerFrame */
/** The type of every frame a client sends. @typedef {Wire.ClientFrameType} ClientFrameType */

/**
 * A frame from a client as it arrives: an object with a string `type`; its other fields are
 * checked by the handler of that type.
 * @typedef {{ type: string, [field: string]: unknown }} ClientFrame
 */

export {};

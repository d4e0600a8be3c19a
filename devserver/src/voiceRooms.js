// @ts-check
// Who is in which voice room. The voice frames join and leave through it, and losing access
// to a room (a kick, a leave, a deletion) takes the member out through it as well.

/** @import { Connection, Hub } from './hub.js' */
/** @import { RoomPeer } from './protocol.js' */
/** @import { Store } from './store.js' */

/**
 * @typedef {object} VoiceRooms
 * @property {(roomId: string) => RoomPeer[]} peers
 * @property {(connection: Connection, roomId: string) => void} enter
 * @property {(connection: Connection) => void} leave tells the others; nothing for no room
 * @property {(listener: RoomListener) => void} observe hears every entry and departure
 */

/** @typedef {(userId: string, roomId: string, connected: boolean) => void} RoomListener */

/**
 * @param {Store} store
 * @param {Hub} hub
 * @returns {VoiceRooms}
 */
export function createVoiceRooms(store, hub) {
  /** @type {Map<string, Set<string>>} room id -> user ids */
  const rooms = new Map();
  /** @type {RoomListener[]} */
  const listeners = [];

  /** @param {string} roomId */
  function peers(roomId) {
    return [...(rooms.get(roomId) ?? [])].map((id) => ({
      id, username: store.users.get(id)?.username ?? '', avatar_version: store.users.get(id)?.avatar_version ?? '',
      device: hub.sessionOf(id)?.device ?? 'unknown',
    }));
  }

  return {
    peers,
    enter(connection, roomId) {
      connection.roomId = roomId;
      let members = rooms.get(roomId);
      if (!members) {
        members = new Set();
        rooms.set(roomId, members);
      }
      members.add(connection.userId);
      for (const listener of listeners) listener(connection.userId, roomId, true);
    },
    leave(connection) {
      const roomId = connection.roomId;
      if (!roomId) return;
      connection.roomId = '';
      const members = rooms.get(roomId);
      if (!members) return;
      members.delete(connection.userId);
      if (members.size === 0) rooms.delete(roomId);
      const left = peers(roomId);
      for (const peer of left) {
        hub.push(peer.id, { type: 'room.peer_left', peerId: connection.userId });
        hub.push(peer.id, { type: 'room.presence', peers: left });
      }
      for (const listener of listeners) listener(connection.userId, roomId, false);
    },
    observe(listener) {
      listeners.push(listener);
    },
  };
}

/**
 * Takes the user out of those rooms: out of the voice room (`room.removed`) and out of the
 * text subscription (`text.removed`).
 * @param {Hub} hub
 * @param {VoiceRooms} voiceRooms
 * @param {string} userId
 * @param {ReadonlySet<string>} roomIds
 */
export function evict(hub, voiceRooms, userId, roomIds) {
  const connection = hub.sessionOf(userId);
  if (!connection) return;
  if (roomIds.has(connection.roomId)) {
    const roomId = connection.roomId;
    voiceRooms.leave(connection);
    hub.reply(connection, { type: 'room.removed', roomId });
  }
  if (roomIds.has(connection.textRoomId)) {
    connection.textRoomId = '';
    hub.reply(connection, { type: 'text.removed' });
  }
}

/**
 * Removes the rooms with their messages and takes each of the members out of them.
 * @param {Store} store
 * @param {Hub} hub
 * @param {VoiceRooms} voiceRooms
 * @param {ReadonlySet<string>} roomIds
 * @param {Iterable<string>} memberIds
 */
export function dropRooms(store, hub, voiceRooms, roomIds, memberIds) {
  for (const roomId of roomIds) {
    store.rooms.delete(roomId);
    store.roomMessages.delete(roomId);
    store.chat.drop(`room:${roomId}`);
  }
  for (const userId of memberIds) evict(hub, voiceRooms, userId, roomIds);
}

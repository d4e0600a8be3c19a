// @ts-check
// Voice rooms: who is in which room, and the signalling between members of one room.
import { historyFrame } from './chat.js';
import { visibleRoom } from './communities.js';

/** @import { Domain, DomainContext } from '../domain.js' */
/** @import { Connection } from '../hub.js' */
/** @import { RoomPeer } from '../protocol.js' */

/**
 * @param {DomainContext} context
 * @returns {Domain}
 */
export function voice({ store, hub }) {
  /** @type {Map<string, Set<string>>} room id -> user ids */
  const rooms = new Map();

  /**
   * @param {string} roomId
   * @returns {RoomPeer[]}
   */
  function roomPeers(roomId) {
    return [...(rooms.get(roomId) ?? [])].map((id) => ({
      id, username: store.users.get(id)?.username ?? '', avatar_version: store.users.get(id)?.avatar_version ?? '',
      device: hub.sessionOf(id)?.device ?? 'unknown',
    }));
  }

  /** @param {Connection} connection */
  function leave(connection) {
    const roomId = connection.roomId;
    if (!roomId) return;
    connection.roomId = '';
    const members = rooms.get(roomId);
    if (!members) return;
    members.delete(connection.userId);
    if (members.size === 0) rooms.delete(roomId);
    const peers = roomPeers(roomId);
    for (const peer of peers) {
      hub.push(peer.id, { type: 'room.peer_left', peerId: connection.userId });
      hub.push(peer.id, { type: 'room.presence', peers });
    }
  }

  return {
    frames: {
      'room.join'(connection, frame) {
        const { userId } = connection;
        const room = visibleRoom(store, userId, frame.roomId, 'voice');
        if (!room) { hub.fail(connection, 'Голосовой канал недоступен'); return; }
        if (connection.roomId !== room.id) {
          leave(connection);
          connection.roomId = room.id;
          let members = rooms.get(room.id);
          if (!members) {
            members = new Set();
            rooms.set(room.id, members);
          }
          members.add(userId);
        }
        const peers = roomPeers(room.id);
        hub.reply(connection, { type: 'room.joined', roomId: room.id, peers: peers.filter((peer) => peer.id !== userId) });
        const me = peers.find((peer) => peer.id === userId);
        for (const peer of peers) {
          if (peer.id !== userId && me) hub.push(peer.id, { type: 'room.peer_joined', peer: me });
          hub.push(peer.id, { type: 'room.presence', peers });
        }
        hub.reply(connection, historyFrame(store, room.id));
      },
      'room.leave': leave,
      // Relayed only between members of the same voice room.
      'rtc.signal'(connection, frame) {
        const target = typeof frame.to === 'string' ? hub.sessionOf(frame.to) : undefined;
        if (!target || connection.roomId === '' || target.roomId !== connection.roomId) return;
        hub.push(target.userId, { type: 'rtc.signal', from: connection.userId, data: frame.data });
      },
    },
    sessionEnded: leave,
  };
}

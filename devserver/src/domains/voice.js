// @ts-check
// Voice rooms: joining and leaving, and the signalling between members of one room.
import { historyFrame } from './chat.js';
import { visibleRoom } from './communities.js';

/** @import { Domain, DomainContext } from '../domain.js' */

export const BAD_SIGNAL_TEXT = 'Некорректный сигнал';

/** @param {unknown} value */
const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

/**
 * A signal carries exactly one member: a description (an offer or an answer with its SDP
 * text) or a candidate object.
 * @param {unknown} data
 */
function validSignal(data) {
  if (!isRecord(data)) return false;
  const entries = Object.entries(/** @type {Record<string, unknown>} */ (data));
  if (entries.length !== 1 || !entries[0]) return false;
  const [key, value] = entries[0];
  if (key === 'candidate') return isRecord(value);
  if (key !== 'description' || !isRecord(value)) return false;
  const { type, sdp } = /** @type {{ type?: unknown, sdp?: unknown }} */ (value);
  return (type === 'offer' || type === 'answer') && typeof sdp === 'string';
}

/**
 * @param {DomainContext} context
 * @returns {Domain}
 */
export function voice({ store, hub, voiceRooms, now }) {
  return {
    frames: {
      'room.join'(connection, frame) {
        const { userId } = connection;
        const room = visibleRoom(store, userId, frame.roomId, 'voice');
        if (!room) { hub.fail(connection, 'Голосовой канал недоступен'); return; }
        if (connection.roomId !== room.id) {
          voiceRooms.leave(connection);
          voiceRooms.enter(connection, room.id);
        }
        const peers = voiceRooms.peers(room.id);
        hub.reply(connection, { type: 'room.joined', roomId: room.id, peers: peers.filter((peer) => peer.id !== userId) });
        const me = peers.find((peer) => peer.id === userId);
        for (const peer of peers) {
          if (peer.id !== userId && me) hub.push(peer.id, { type: 'room.peer_joined', peer: me });
          hub.push(peer.id, { type: 'room.presence', peers });
        }
        hub.reply(connection, historyFrame(store, room, now()));
      },
      'room.leave': (connection) => voiceRooms.leave(connection),
      // Relayed only between members of the same voice room.
      'rtc.signal'(connection, frame) {
        if (!validSignal(frame.data)) { hub.fail(connection, BAD_SIGNAL_TEXT); return; }
        const target = typeof frame.to === 'string' ? hub.sessionOf(frame.to) : undefined;
        if (!target || connection.roomId === '' || target.roomId !== connection.roomId) return;
        hub.push(target.userId, { type: 'rtc.signal', from: connection.userId, data: frame.data });
      },
    },
    sessionEnded: (connection) => voiceRooms.leave(connection),
  };
}

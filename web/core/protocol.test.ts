import { describe, expect, it } from 'vitest';
import { decodeServerFrame, isBootstrap } from './protocol';

const bob = { id: 'u2', username: 'bob', avatar_version: '0123456789abcdef' };
const peer = { id: 'u2', username: 'bob', device: 'web' };
const chat = { id: 'm1', room_id: 'r1', user_id: 'u2', username: 'bob', body: 'hi', created_at: '2026-01-01T00:00:00Z' };

// One frame of every type the server sends, with the fields the client reads.
const good: Record<string, unknown>[] = [
  { type: 'pong', sent: 1234.5678901234 },
  { type: 'auth.ok' },
  { type: 'room.joined', roomId: 'v1', peers: [peer] },
  { type: 'room.presence', peers: [] },
  { type: 'room.peer_joined', peer },
  { type: 'room.peer_left', peerId: 'u2' },
  { type: 'text.removed' },
  { type: 'chat.history', roomId: 'r1', messages: [chat, { ...chat, id: 'm2', image_id: 'i1' }] },
  { type: 'call.ringing', callId: 'c', sessionId: 's', from: bob },
  { type: 'call.connection', callId: 'c', sessionId: 's', userId: 'u2', connected: false },
  { type: 'call.moved', callId: 'c2', previousCallId: 'c', sessionId: 's', participants: [bob] },
  { type: 'call.state', callId: 'c', sessionId: 's', state: 'declined' },
  { type: 'direct.message', message: { ...chat, room_id: undefined, call_id: 'd1' } },
  { type: 'community.notification', communityId: 'k', roomId: 'r1', roomName: 'general', message: chat },
  { type: 'workspace.changed' },
  { type: 'room.removed', roomId: 'v1' },
  { type: 'chat.changed', scope: 'direct:d1', messageId: 'm1', action: 'delete' },
  { type: 'chat.message', message: chat },
  { type: 'contact.presence', userId: 'u2', presence: 'offline' },
  { type: 'call.ringing', callId: 'c', sessionId: 's', from: { ...bob, avatar_version: null } },
  { type: 'contact.presence', userId: 'u2', presence: 'away', last_seen: '2026-01-01T00:00:00Z' },
  // Absent presence counts as offline.
  { type: 'contact.presence', userId: 'u2', last_seen: '2026-01-01T00:00:00Z' },
  // Only the joined peer's id is used.
  { type: 'room.peer_joined', peer: { id: 'u3' } },
  { type: 'contacts.changed' },
  { type: 'rtc.signal', from: 'u2', data: { candidate: null } },
  { type: 'error', message: 'Голосовой канал недоступен' },
];

describe('decodeServerFrame', () => {
  it.each(good.map((frame) => [frame.type, frame]))('%s decodes to the frame as sent', (_type, frame) => {
    const sent = JSON.stringify(frame);
    expect(decodeServerFrame(sent)).toEqual(JSON.parse(sent));
  });

  it('fields the client does not know survive, in the frame and in the records it carries', () => {
    const frame = {
      type: 'chat.history', roomId: 'r1', seq: 7,
      messages: [{ ...chat, reactions: { '👍': ['u3'] }, edited_at: '2026-01-02T00:00:00Z' }],
    };
    expect(decodeServerFrame(JSON.stringify(frame))).toEqual(frame);
  });

  it.each<[string, string]>([
    ['an unknown type', '{"type":"something.new"}'],
    ['a type inherited by every object', '{"type":"constructor"}'],
    ['no type', '{"roomId":"v1"}'],
    ['a type that is no text', '{"type":7}'],
    ['an array', '[{"type":"auth.ok"}]'],
    ['null', 'null'],
    ['a text', '"auth.ok"'],
    ['a number', '42'],
    ['a missing field', '{"type":"room.removed"}'],
    ['a missing record', '{"type":"room.peer_joined"}'],
    ['a number where a text belongs', '{"type":"room.peer_left","peerId":2}'],
    ['null where a text belongs', '{"type":"chat.changed","scope":"room:r1","messageId":null,"action":"delete"}'],
    ['a text where a bool belongs', '{"type":"call.connection","callId":"c","sessionId":"s","userId":"u2","connected":"true"}'],
    ['a text where a number belongs', '{"type":"pong","sent":"1"}'],
    ['an object where a list belongs', '{"type":"room.presence","peers":{"0":{"id":"u2","username":"bob"}}}'],
    ['a peer without its id', '{"type":"room.joined","roomId":"v1","peers":[{"username":"bob"}]}'],
    ['a message without its body',
      '{"type":"chat.message","message":{"id":"m1","user_id":"u2","username":"bob","created_at":"x"}}'],
    ['a joined peer without its id', '{"type":"room.peer_joined","peer":{"username":"bob"}}'],
    ['a presence that is no text', '{"type":"contact.presence","userId":"u2","presence":1}'],
    ['a presence change without its user', '{"type":"contact.presence","presence":"away"}'],
    ['an optional field of the wrong type', '{"type":"contact.presence","userId":"u2","presence":"away","last_seen":5}'],
    ['a caller whose avatar version is no text',
      '{"type":"call.ringing","callId":"c","sessionId":"s","from":{"id":"u2","username":"bob","avatar_version":7}}'],
    ['a participant that is no object', '{"type":"call.moved","callId":"c2","previousCallId":"c","sessionId":"s","participants":["u2"]}'],
    ['a signal without its sender', '{"type":"rtc.signal","data":{"candidate":null}}'],
  ])('%s does not decode', (_name, text) => {
    expect(decodeServerFrame(text)).toBeNull();
  });

  it('text that is not JSON throws as JSON.parse does', () => {
    expect(() => decodeServerFrame('not json')).toThrow(SyntaxError);
  });
});

const contact = { ...bob, status: 'accepted', requested_by: 'u2', presence: 'online' };
const community = {
  id: 'k', name: 'Клуб', role: 'owner', manage_channels: true, invite_members: true, kick_members: true,
  rename_server: true, manage_messages: true, notification_mode: 'mentions', muted: false,
};
const workspace = {
  user: { id: 'me', username: 'ann', avatar_version: '' },
  iceServers: [{ urls: 'stun:x' }, { urls: ['turn:y'], username: 'u', credential: 'p' }],
  ownPresence: 'online',
  contacts: [contact],
  rooms: [{ id: 'v1', name: 'voice', kind: 'voice', community_id: 'k' }, { id: 'v2', name: 'call', kind: 'voice', call_id: 'c1' }],
  communities: [community],
  calls: [{ id: 'c1', kind: 'direct', owner_id: 'me', participants: [bob] }],
  activeCall: null,
};

describe('isBootstrap', () => {
  it.each<[string, unknown]>([
    ['the whole record', workspace],
    ['a record with an active call', { ...workspace, activeCall: { callId: 'c1', sessionId: 's', state: 'active' } }],
    ['a record without activeCall or ownPresence', { ...workspace, activeCall: undefined, ownPresence: undefined }],
    ['a record with fields the client does not know', { ...workspace, server_version: '2', user: { ...workspace.user, locale: 'ru' } }],
  ])('%s is a workspace record', (_name, record) => {
    const copy: unknown = JSON.parse(JSON.stringify(record));
    expect(isBootstrap(copy)).toBe(true);
  });

  it.each<[string, unknown]>([
    ['null', null],
    ['a record without its user', { ...workspace, user: undefined }],
    ['a user without a name', { ...workspace, user: { id: 'me' } }],
    ['a record without its calls', { ...workspace, calls: undefined }],
    ['a contact without its status', { ...workspace, contacts: [{ ...contact, status: undefined }] }],
    ['a community whose right is a text', { ...workspace, communities: [{ ...community, kick_members: 'yes' }] }],
    ['a room without its kind', { ...workspace, rooms: [{ id: 'v1', name: 'voice' }] }],
    ['an ICE server whose address is a number', { ...workspace, iceServers: [{ urls: 3478 }] }],
    ['an active call without its session', { ...workspace, activeCall: { callId: 'c1', state: 'active' } }],
  ])('%s is not', (_name, record) => {
    expect(isBootstrap(record)).toBe(false);
  });
});

// @ts-check
// Communities with their rooms, invitations and members' rights. Only what the realtime
// rooms need exists so far: creating, inviting and joining.
import { randomBytes, randomUUID } from 'node:crypto';
import { refuse } from '../refusal.js';
import { readName } from '../names.js';

/** @import { Domain, DomainContext } from '../domain.js' */
/** @import { CommunityRecord, Room } from '../protocol.js' */
/** @import { Community, Store } from '../store.js' */

/**
 * The community as one member sees it. Owner and admin hold every right (the owner alone
 * renames), members none.
 * @param {Community} community
 * @param {string} userId
 * @returns {CommunityRecord}
 */
export function communityRecord(community, userId) {
  const role = community.members.get(userId);
  // Only a member's view of a community exists; the client refuses a record without a role.
  if (role === undefined) throw new Error(`${userId} is no member of ${community.id}`);
  const full = role === 'owner' || role === 'admin';
  return {
    id: community.id, name: community.name, role,
    manage_channels: full, invite_members: full, kick_members: full,
    rename_server: role === 'owner', manage_messages: full,
    notification_mode: 'mentions', muted: false,
  };
}

/**
 * The room of that id and kind if the user is a member of its community.
 * @param {Store} store
 * @param {string} userId
 * @param {unknown} roomId
 * @param {Room['kind']} kind
 */
export function visibleRoom(store, userId, roomId, kind) {
  const room = typeof roomId === 'string' ? store.rooms.get(roomId) : undefined;
  if (!room || room.kind !== kind || !canSeeRoom(store, userId, room)) return null;
  return room;
}

/**
 * @param {Store} store
 * @param {string} userId
 * @param {Room} room
 */
export function canSeeRoom(store, userId, room) {
  return store.communities.get(room.community_id)?.members.has(userId) === true;
}

/**
 * @param {DomainContext} context
 * @returns {Domain}
 */
export function communities({ store, hub }) {
  /** @param {Community} community */
  function pushWorkspaceChanged(community) {
    for (const id of community.members.keys()) hub.push(id, { type: 'workspace.changed' });
  }

  return {
    routes: [
      {
        method: 'POST', path: /^\/api\/communities$/, handle: ({ body, me }) => {
          const read = readName(typeof body.name === 'string' ? body.name.trim() : '', 1, 48);
          if ('refused' in read) refuse(400, read.refused === 'length' ? 'Название: от 1 до 48 символов' : 'Название содержит недопустимые символы');
          const name = read.name;
          /** @type {Community} */
          const community = { id: randomUUID(), name, owner_id: me.id, members: new Map([[me.id, 'owner']]), invites: new Set() };
          store.communities.set(community.id, community);
          for (const [roomName, kind] of /** @type {const} */ ([['общий', 'text'], ['Голосовой', 'voice']])) {
            const room = { id: randomUUID(), name: roomName, kind, community_id: community.id };
            store.rooms.set(room.id, room);
          }
          pushWorkspaceChanged(community);
          return { id: community.id };
        },
      },
      {
        method: 'POST', path: /^\/api\/communities\/([^/]+)\/invite$/, handle: ({ me, params: [id = ''] }) => {
          const community = store.communities.get(id);
          if (!community || !community.members.has(me.id)) refuse(404, 'Сервер не найден');
          if (!communityRecord(community, me.id).invite_members) refuse(403, 'Нет права приглашать');
          const code = randomBytes(6).toString('base64url');
          community.invites.add(code);
          return { code };
        },
      },
      {
        method: 'POST', path: /^\/api\/communities\/join$/, handle: ({ body, me }) => {
          const code = typeof body.code === 'string' ? body.code.trim() : '';
          const community = [...store.communities.values()].find((c) => c.invites.has(code));
          if (code === '' || !community) refuse(404, 'Приглашение не найдено');
          if (!community.members.has(me.id)) community.members.set(me.id, 'member');
          pushWorkspaceChanged(community);
          return { id: community.id };
        },
      },
    ],
  };
}

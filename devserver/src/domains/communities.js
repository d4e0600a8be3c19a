// @ts-check
// Communities: their channels, invitations, members, roles and rights, and each member's
// notification setting. Every request is checked against the caller's rights: 404 to
// someone who is no member, 403 without the right.
import { randomBytes, randomUUID } from 'node:crypto';
import { refuse } from '../refusal.js';
import { readName } from '../names.js';
import { ROLE_FLAGS, additionalRole, rightsIn } from '../rights.js';
import { publicUser } from '../users.js';
import { dropRooms, evict } from '../voiceRooms.js';

/** @import { Domain, DomainContext } from '../domain.js' */
/** @import { CommunityRecord, Room } from '../protocol.js' */
/** @import { Community, NotificationSetting, Role, Store } from '../store.js' */
/** @import { CommunityRights } from '../rights.js' */

const NAME_MAX = 60;
const INVITE_LIFETIME_MS = 7 * 24 * 60 * 60 * 1000;
const NEW_ROLE_COLOR = /^#[0-9a-fA-F]{6}$/;
/** @type {NotificationSetting} */
export const DEFAULT_NOTIFICATIONS = { mode: 'mentions', muted: false };
const NOTIFICATION_MODES = new Set(['all', 'mentions', 'none']);
const ROLE_KEYS = new Set(['id', 'name', 'color', ...ROLE_FLAGS]);
// Roles carry rights, so only the owner edits and hands them out: an admin could otherwise
// give himself what his base role lacks.
const ROLES_REFUSED = 'Нет права управлять ролями';

/**
 * A name of a community, channel or role: trimmed, 1 to 60 characters.
 * @param {unknown} value
 * @param {string} what the field's name in the refusal
 */
function nameOf(value, what) {
  const read = readName(typeof value === 'string' ? value.trim() : value, 1, NAME_MAX);
  if ('refused' in read) refuse(400, read.refused === 'length' ? `${what}: от 1 до ${NAME_MAX} символов` : `${what} содержит недопустимые символы`);
  return read.name;
}

/**
 * The community as one member sees it: the base role, and the five flags and name of the
 * additional role (false and empty without one).
 * @param {Community} community
 * @param {string} userId
 * @returns {CommunityRecord}
 */
export function communityRecord(community, userId) {
  const role = community.members.get(userId);
  // Only a member's view of a community exists; the client refuses a record without a role.
  if (role === undefined) throw new Error(`${userId} is no member of ${community.id}`);
  const extra = additionalRole(community, userId);
  const setting = community.notifications.get(userId) ?? DEFAULT_NOTIFICATIONS;
  return {
    id: community.id, name: community.name, role, role_name: extra?.name ?? '',
    manage_channels: extra?.manage_channels ?? false, invite_members: extra?.invite_members ?? false,
    kick_members: extra?.kick_members ?? false, rename_server: extra?.rename_server ?? false,
    manage_messages: extra?.manage_messages ?? false,
    notification_mode: setting.mode, muted: setting.muted,
  };
}

/**
 * The room of that id and kind if the user may see it.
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
 * A community's rooms for its members, a group call's room for its participants, a direct
 * call's room for the conversation's two members while they are friends.
 * @param {Store} store
 * @param {string} userId
 * @param {Room} room
 */
export function canSeeRoom(store, userId, room) {
  if (room.call_id) {
    if (store.groupCalls.get(room.call_id)?.participants.includes(userId)) return true;
    const [a = '', b = ''] = store.conversations.get(room.call_id)?.members ?? [];
    return (userId === a || userId === b) && store.areFriends(a, b);
  }
  return store.communities.get(room.community_id)?.members.has(userId) === true;
}

/**
 * @param {Store} store
 * @param {string} communityId
 */
const roomIdsOf = (store, communityId) => new Set([...store.rooms.values()].filter((room) => room.community_id === communityId).map((room) => room.id));

/**
 * @param {DomainContext} context
 * @returns {Domain}
 */
export function communities({ store, hub, voiceRooms, now, limits }) {
  /** @param {Community} community */
  function pushWorkspaceChanged(community) {
    for (const id of community.members.keys()) hub.push(id, { type: 'workspace.changed' });
  }

  /**
   * The community and the caller's rights in it; 404 for someone who is no member.
   * @param {string} id
   * @param {string} userId
   * @returns {{ community: Community, rights: CommunityRights }}
   */
  function membership(id, userId) {
    const community = store.communities.get(id);
    const rights = community ? rightsIn(community, userId) : null;
    if (!community || !rights) refuse(404, 'Сервер не найден');
    return { community, rights };
  }

  /**
   * @param {boolean} allowed
   * @param {string} message
   */
  const need = (allowed, message) => { if (!allowed) refuse(403, message); };

  /**
   * Another member of the community named in a request.
   * @param {Community} community
   * @param {unknown} userId
   */
  function memberOf(community, userId) {
    if (typeof userId !== 'string' || !community.members.has(userId)) refuse(404, 'Участник не найден');
    return userId;
  }

  /**
   * Takes a member out: the voice room and text subscription of the community go with it.
   * @param {Community} community
   * @param {string} userId
   */
  function removeMember(community, userId) {
    community.members.delete(userId);
    community.memberRoles.delete(userId);
    community.notifications.delete(userId);
    evict(hub, voiceRooms, userId, roomIdsOf(store, community.id));
    hub.push(userId, { type: 'workspace.changed' });
    pushWorkspaceChanged(community);
  }

  /**
   * The channel of a community named in a request, with the caller's rights there.
   * @param {string} roomId
   * @param {string} userId
   */
  function channel(roomId, userId) {
    const room = store.rooms.get(roomId);
    if (!room || room.community_id === '') refuse(404, 'Канал не найден');
    const { community, rights } = membership(room.community_id, userId);
    need(rights.channels, 'Нет права управлять каналами');
    return { room, community };
  }

  /**
   * @param {Record<string, unknown>} body
   * @param {Community} community
   * @returns {Role}
   */
  function roleOf(body, community) {
    for (const key of Object.keys(body)) if (!ROLE_KEYS.has(key)) refuse(400, `Недопустимое поле роли: ${key}`);
    const name = nameOf(body.name, 'Название роли');
    if (typeof body.color !== 'string' || !NEW_ROLE_COLOR.test(body.color)) refuse(400, 'Цвет роли: "#" и шесть шестнадцатеричных цифр');
    for (const flag of ROLE_FLAGS) if (typeof body[flag] !== 'boolean') refuse(400, `Право роли ${flag} должно быть true или false`);
    let id;
    if (body.id === undefined) {
      if (community.roles.size >= limits.rolesPerCommunity) refuse(400, 'Слишком много ролей');
      id = randomUUID();
    } else {
      if (typeof body.id !== 'string' || !community.roles.has(body.id)) refuse(404, 'Роль не найдена');
      id = body.id;
    }
    const flags = /** @type {Record<typeof ROLE_FLAGS[number], boolean>} */ (Object.fromEntries(ROLE_FLAGS.map((flag) => [flag, body[flag] === true])));
    return { id, name, color: body.color, ...flags };
  }

  /** @type {import('../router.js').Route[]} */
  const routes = [
    {
      method: 'POST', path: /^\/api\/communities$/, handle: ({ body, me }) => {
        const name = nameOf(body.name, 'Название');
        /** @type {Community} */
        const community = {
          id: randomUUID(), name, owner_id: me.id, members: new Map([[me.id, 'owner']]), memberRoles: new Map(),
          roles: new Map(), invites: new Map(), notifications: new Map(),
        };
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
      method: 'POST', path: /^\/api\/communities\/join$/, handle: ({ body, me }) => {
        const code = typeof body.code === 'string' ? body.code.trim() : '';
        const community = [...store.communities.values()].find((c) => (c.invites.get(code) ?? 0) > now());
        if (code === '' || !community) refuse(404, 'Приглашение не найдено');
        if (!community.members.has(me.id)) community.members.set(me.id, 'member');
        pushWorkspaceChanged(community);
        return { id: community.id };
      },
    },
    {
      method: 'POST', path: /^\/api\/communities\/([^/]+)\/invite$/, handle: ({ me, params: [id = ''] }) => {
        const { community, rights } = membership(id, me.id);
        need(rights.invite, 'Нет права приглашать');
        const moment = now();
        for (const [known, expiry] of community.invites) if (expiry <= moment) community.invites.delete(known);
        const code = randomBytes(6).toString('base64url');
        community.invites.set(code, moment + INVITE_LIFETIME_MS);
        return { code };
      },
    },
    {
      method: 'GET', path: /^\/api\/communities\/([^/]+)\/members$/, handle: ({ me, params: [id = ''] }) => {
        const { community } = membership(id, me.id);
        const members = [];
        for (const [userId, role] of community.members) {
          const user = store.users.get(userId);
          if (!user) continue;
          const extra = additionalRole(community, userId);
          members.push({
            ...publicUser(user), role, role_name: extra?.name ?? '', role_color: extra?.color ?? '', role_id: extra?.id ?? '',
          });
        }
        return { members };
      },
    },
    {
      method: 'GET', path: /^\/api\/communities\/([^/]+)\/roles$/,
      handle: ({ me, params: [id = ''] }) => ({ roles: [...membership(id, me.id).community.roles.values()] }),
    },
    {
      method: 'POST', path: /^\/api\/communities\/([^/]+)\/rename$/, handle: ({ body, me, params: [id = ''] }) => {
        const { community, rights } = membership(id, me.id);
        need(rights.rename, 'Нет права переименовывать сервер');
        community.name = nameOf(body.name, 'Название');
        pushWorkspaceChanged(community);
        return { ok: true };
      },
    },
    {
      method: 'POST', path: /^\/api\/communities\/([^/]+)\/notifications$/, handle: ({ body, me, params: [id = ''] }) => {
        const { community } = membership(id, me.id);
        const { mode, muted } = body;
        if (typeof mode !== 'string' || !NOTIFICATION_MODES.has(mode) || typeof muted !== 'boolean') {
          refuse(400, 'Уведомления: mode "all", "mentions" или "none" и muted true или false');
        }
        community.notifications.set(me.id, { mode: /** @type {NotificationSetting['mode']} */ (mode), muted });
        hub.push(me.id, { type: 'workspace.changed' });
        return { ok: true };
      },
    },
    {
      method: 'POST', path: /^\/api\/communities\/([^/]+)\/role-save$/, handle: ({ body, me, params: [id = ''] }) => {
        const { community, rights } = membership(id, me.id);
        need(rights.owner, ROLES_REFUSED);
        const role = roleOf(body, community);
        community.roles.set(role.id, role);
        pushWorkspaceChanged(community);
        return { ok: true };
      },
    },
    {
      method: 'POST', path: /^\/api\/communities\/([^/]+)\/role-delete$/, handle: ({ body, me, params: [id = ''] }) => {
        const { community, rights } = membership(id, me.id);
        need(rights.owner, ROLES_REFUSED);
        const roleId = body.id;
        if (typeof roleId !== 'string' || !community.roles.has(roleId)) refuse(404, 'Роль не найдена');
        community.roles.delete(roleId);
        for (const [userId, held] of community.memberRoles) if (held === roleId) community.memberRoles.delete(userId);
        pushWorkspaceChanged(community);
        return { ok: true };
      },
    },
    {
      method: 'POST', path: /^\/api\/communities\/([^/]+)\/role$/, handle: ({ body, me, params: [id = ''] }) => {
        const { community, rights } = membership(id, me.id);
        need(rights.owner, 'Администраторов назначает только владелец');
        const { userId, role } = body;
        const target = memberOf(community, userId);
        if (role !== 'member' && role !== 'admin') refuse(400, 'Роль: "member" или "admin"');
        if (target === community.owner_id) refuse(400, 'Роль владельца не меняется');
        community.members.set(target, role);
        hub.push(target, { type: 'workspace.changed' });
        return { ok: true };
      },
    },
    {
      method: 'POST', path: /^\/api\/communities\/([^/]+)\/role-assign$/, handle: ({ body, me, params: [id = ''] }) => {
        const { community, rights } = membership(id, me.id);
        need(rights.owner, ROLES_REFUSED);
        const { userId, roleId } = body;
        const target = memberOf(community, userId);
        if (roleId === null) community.memberRoles.delete(target);
        else if (typeof roleId === 'string' && community.roles.has(roleId)) community.memberRoles.set(target, roleId);
        else refuse(404, 'Роль не найдена');
        hub.push(target, { type: 'workspace.changed' });
        return { ok: true };
      },
    },
    {
      method: 'POST', path: /^\/api\/communities\/([^/]+)\/kick$/, handle: ({ body, me, params: [id = ''] }) => {
        const { community, rights } = membership(id, me.id);
        need(rights.kick, 'Нет права исключать участников');
        const target = memberOf(community, body.userId);
        if (target === community.owner_id) refuse(403, 'Владельца исключить нельзя');
        if (target === me.id) refuse(400, 'Нельзя исключить самого себя');
        if (community.members.get(target) === 'admin' && !rights.owner) refuse(403, 'Администратора исключает только владелец');
        removeMember(community, target);
        return { ok: true };
      },
    },
    {
      method: 'POST', path: /^\/api\/communities\/([^/]+)\/channels$/, handle: ({ body, me, params: [id = ''] }) => {
        const { community, rights } = membership(id, me.id);
        need(rights.channels, 'Нет права управлять каналами');
        const { name, kind } = body;
        const channelName = nameOf(name, 'Название канала');
        if (kind !== 'text' && kind !== 'voice') refuse(400, 'Тип канала: "text" или "voice"');
        if (roomIdsOf(store, community.id).size >= limits.channelsPerCommunity) refuse(400, 'Слишком много каналов');
        /** @type {Room} */
        const room = { id: randomUUID(), name: channelName, kind, community_id: community.id };
        store.rooms.set(room.id, room);
        pushWorkspaceChanged(community);
        return { id: room.id };
      },
    },
    {
      method: 'POST', path: /^\/api\/communities\/([^/]+)\/delete$/, handle: ({ me, params: [id = ''] }) => {
        const { community, rights } = membership(id, me.id);
        need(rights.owner, 'Сервер удаляет только владелец');
        store.communities.delete(community.id);
        dropRooms(store, hub, voiceRooms, roomIdsOf(store, community.id), community.members.keys());
        for (const userId of community.members.keys()) hub.push(userId, { type: 'workspace.changed' });
        return { ok: true };
      },
    },
    {
      method: 'POST', path: /^\/api\/communities\/([^/]+)\/leave$/, handle: ({ me, params: [id = ''] }) => {
        const { community, rights } = membership(id, me.id);
        if (rights.owner) refuse(400, 'Владелец не покидает сервер, а удаляет его');
        removeMember(community, me.id);
        return { ok: true };
      },
    },
    {
      method: 'POST', path: /^\/api\/channels\/([^/]+)\/rename$/, handle: ({ body, me, params: [roomId = ''] }) => {
        const { room, community } = channel(roomId, me.id);
        const { name, kind } = body;
        const channelName = nameOf(name, 'Название канала');
        if (kind !== room.kind) refuse(400, 'Тип канала не меняется');
        room.name = channelName;
        pushWorkspaceChanged(community);
        return { ok: true };
      },
    },
    {
      method: 'POST', path: /^\/api\/channels\/([^/]+)\/delete$/, handle: ({ me, params: [roomId = ''] }) => {
        const { room, community } = channel(roomId, me.id);
        dropRooms(store, hub, voiceRooms, new Set([room.id]), community.members.keys());
        pushWorkspaceChanged(community);
        return { ok: true };
      },
    },
  ];
  return { routes };
}

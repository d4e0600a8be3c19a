// @ts-check
// What a member may do in a community: the base role and the additional role's five flags.
// The owner holds every right, an admin every right but renaming unless the role adds it.

/** @import { Community, Role } from './store.js' */

export const ROLE_FLAGS = /** @type {const} */ (['manage_channels', 'invite_members', 'kick_members', 'rename_server', 'manage_messages']);

/**
 * @typedef {object} CommunityRights
 * @property {boolean} owner
 * @property {boolean} admin
 * @property {boolean} channels
 * @property {boolean} invite
 * @property {boolean} kick
 * @property {boolean} rename
 * @property {boolean} messages
 */

/**
 * The member's additional role, if any.
 * @param {Community} community
 * @param {string} userId
 * @returns {Role | undefined}
 */
export function additionalRole(community, userId) {
  const id = community.memberRoles.get(userId);
  return id === undefined ? undefined : community.roles.get(id);
}

/**
 * @param {Community} community
 * @param {string} userId
 * @returns {CommunityRights | null} null for someone who is no member
 */
export function rightsIn(community, userId) {
  const base = community.members.get(userId);
  if (base === undefined) return null;
  const role = additionalRole(community, userId);
  const owner = base === 'owner';
  const admin = owner || base === 'admin';
  return {
    owner,
    admin,
    channels: admin || role?.manage_channels === true,
    invite: admin || role?.invite_members === true,
    kick: admin || role?.kick_members === true,
    rename: owner || role?.rename_server === true,
    messages: admin || role?.manage_messages === true,
  };
}

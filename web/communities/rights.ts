// The one rule for what the signed-in user may do in a community; every place that enables
// an action by right asks this. Rights only enable entries: the server decides.
import type { Community } from '../core/protocol';

export interface CommunityRights {
  owner: boolean;
  admin: boolean;
  channels: boolean;
  invite: boolean;
  kick: boolean;
  rename: boolean;
  messages: boolean;
}

const NONE: CommunityRights = {
  owner: false, admin: false, channels: false, invite: false, kick: false, rename: false, messages: false,
};

/** The rights from a community's record; a community that is not listed grants nothing. */
export function communityRights(community: Community | null | undefined): CommunityRights {
  if (!community) return NONE;
  const owner = community.role === 'owner';
  const admin = owner || community.role !== 'member';
  return {
    owner,
    admin,
    channels: admin || community.manage_channels === true,
    invite: admin || community.invite_members === true,
    kick: admin || community.kick_members === true,
    rename: owner || community.rename_server === true,
    messages: admin || community.manage_messages === true,
  };
}

export function findCommunity(communities: readonly Community[], id: string | undefined): Community | undefined {
  return id === undefined ? undefined : communities.find((community) => community.id === id);
}

import type { ConnectionStatus } from '../connection';
import { leadingCapitals } from '../graphemes';
import type { Community, Room } from '../protocol';

/** Build line of the sidebar profile and the top bar. */
export const BUILD_LINE = `Quorvane · Test ${__QUORVANE_VERSION__}`;

/** Rail colours of the communities, by list position modulo 4. */
export const COMMUNITY_COLORS = ['#6875c7', '#398d7d', '#a46b55', '#7c5b9e'] as const;

export function communityColor(position: number): string {
  return COMMUNITY_COLORS[position % COMMUNITY_COLORS.length]!;
}

/** The first two characters of a name, upper-cased, cut by grapheme so no emoji or flag is split. */
export function railInitials(name: string): string {
  return leadingCapitals(name, 2);
}

export function sidebarTitle(communities: readonly Pick<Community, 'id' | 'name'>[], homeView: boolean, workspace: string): string {
  if (homeView) return 'Друзья и звонки';
  return communities.find((community) => community.id === workspace)?.name ?? 'Quorvane';
}

/** The link is down, not merely coming up: the dot and the badge's icon say so. */
export function isOffline(status: ConnectionStatus): boolean {
  return status === 'offline' || status === 'replaced';
}

export type FrameView = 'settings' | 'direct' | 'friends' | 'channel';

/** Which body the main area shows, by the fixed precedence of the four views. */
export function frameView(settingsOpen: boolean, homeView: boolean, hasDirectContact: boolean): FrameView {
  if (settingsOpen) return 'settings';
  if (homeView && hasDirectContact) return 'direct';
  if (homeView) return 'friends';
  return 'channel';
}

export type HeadingIcon = 'users' | 'hash' | 'volume';

export function headingIcon(homeView: boolean, textRoom: Pick<Room, 'kind'> | null): HeadingIcon {
  if (homeView) return 'users';
  return textRoom?.kind === 'text' ? 'hash' : 'volume';
}

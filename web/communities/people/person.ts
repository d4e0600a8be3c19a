// How a person is shown: the avatar's address or initial, the presence text and the device.
import { linkDown, type ConnectionStatus } from '../../core/connection';
import { leadingCapitals } from '../../core/graphemes';
import type { Contact, User } from '../../core/protocol';

const AVATAR_VERSION = /^[0-9a-f]{16}$/;

/** Only a version of exactly 16 lower-case hex digits names a stored picture. */
export function validAvatarVersion(version: unknown): version is string {
  return typeof version === 'string' && AVATAR_VERSION.test(version);
}

/**
 * The picture's address, or null when the user has no valid version. An id that a URL would
 * read as no segment or a step up gets no address, so it never points elsewhere on the server.
 */
export function avatarAddress(base: string, user: Pick<User, 'id' | 'avatar_version'>): string | null {
  if (!validAvatarVersion(user.avatar_version) || /^(|\.|\.\.)$/.test(user.id)) return null;
  const root = base.endsWith('/') ? base.slice(0, -1) : base;
  return `${root}/avatars/${encodeURIComponent(user.id)}/${user.avatar_version}.png`;
}

// Cutting by grapheme costs a segmenter's pass, and a channel of 2,000 messages draws an avatar
// for each of them, mostly of a few names: the initials are kept per name, for a bounded number.
const initials = new Map<string, string>();
const KEPT_INITIALS = 500;

/** The name's first grapheme upper-cased: a joined emoji or a flag stays whole, an empty name gives "". */
export function initialOf(username: string): string {
  let initial = initials.get(username);
  if (initial === undefined) {
    if (initials.size >= KEPT_INITIALS) initials.clear();
    initial = leadingCapitals(username, 1);
    initials.set(username, initial);
  }
  return initial;
}

export type PresenceMode = 'online' | 'away' | 'dnd' | 'invisible';

/** The own presence modes in the picker's order, with their texts. */
export const presenceLabels: readonly { mode: PresenceMode; text: string }[] = [
  { mode: 'online', text: 'В сети' },
  { mode: 'away', text: 'Отошёл' },
  { mode: 'dnd', text: 'Не беспокоить' },
  { mode: 'invisible', text: 'Невидимый' },
];

const STATE_TEXTS: Record<string, string> = {
  online: 'В сети',
  away: 'Отошёл',
  dnd: 'Не беспокоить',
  reconnecting: 'Переподключается',
  unknown: 'Статус неизвестен',
};
const OFFLINE_TEXT = 'Не в сети';

/** "unknown" while the own link is down, else the contact's presence or "offline". */
export function shownState(contact: Partial<Pick<Contact, 'presence'>>, connection: ConnectionStatus): string {
  if (linkDown(connection)) return 'unknown';
  return typeof contact.presence === 'string' && contact.presence !== '' ? contact.presence : 'offline';
}

/** The time of a date-time text, or null when it does not parse. */
export function parseTime(text: unknown): number | null {
  if (typeof text !== 'string' || text === '') return null;
  const time = Date.parse(text);
  return Number.isNaN(time) ? null : time;
}

const two = (value: number) => String(value).padStart(2, '0');

/** Local date and time in the Russian form: 05.03.2026, 07:04:09. */
export function russianDateTime(time: number): string {
  const d = new Date(time);
  return `${two(d.getDate())}.${two(d.getMonth() + 1)}.${d.getFullYear()}, `
    + `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

export interface PresenceView {
  state: string;
  text: string;
  title: string;
}

/** What a presence label shows at `now`: the state class, the text and the title. */
export function presenceView(
  contact: Partial<Pick<Contact, 'presence' | 'last_seen'>>, connection: ConnectionStatus, now: number,
): PresenceView {
  const state = shownState(contact, connection);
  const seen = parseTime(contact.last_seen);
  let text = STATE_TEXTS[state] ?? OFFLINE_TEXT;
  if (state === 'offline' && seen !== null) {
    const minutes = Math.max(0, Math.floor((now - seen) / 60_000));
    if (minutes < 1) text = 'Был(а) только что';
    else if (minutes < 60) text = `Был(а) ${minutes} мин. назад`;
    else if (minutes < 1_440) text = `Был(а) ${Math.floor(minutes / 60)} ч. назад`;
    else text = `Был(а) ${russianDateTime(seen)}`;
  }
  return { state, text, title: seen !== null ? russianDateTime(seen) : text };
}

export type BadgeIcon = 'smartphone' | 'monitor' | 'globe';

/** A device kind's label and icon; null shows no badge. */
export function deviceBadge(kind: string | undefined): { label: string; icon: BadgeIcon } | null {
  switch (kind) {
    case undefined:
    case '':
    case 'unknown':
      return null;
    case 'android': return { label: 'Android', icon: 'smartphone' };
    case 'windows': return { label: 'ПК · Windows', icon: 'monitor' };
    case 'linux': return { label: 'ПК · Linux', icon: 'monitor' };
    case 'web': return { label: 'Веб-клиент', icon: 'globe' };
    default: return { label: 'Веб-клиент', icon: 'monitor' };
  }
}

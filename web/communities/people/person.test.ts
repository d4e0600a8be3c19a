import type { ConnectionStatus } from '../../core/connection';
import { describe, expect, it } from 'vitest';
import { avatarAddress, deviceBadge, initialOf, presenceView, russianDateTime } from './person';

const now = Date.parse('2026-03-05T12:00:00Z');
const ago = (ms: number) => new Date(now - ms).toISOString();
const MIN = 60_000;

describe('presence text', () => {
  it.each<[string, Parameters<typeof presenceView>[0], ConnectionStatus, string, string]>([
    ['59 s ago', { last_seen: ago(59_000) }, 'online', 'offline', 'Был(а) только что'],
    ['60 min ago', { last_seen: ago(60 * MIN) }, 'online', 'offline', 'Был(а) 1 ч. назад'],
    ['1,439 min ago', { last_seen: ago(1_439 * MIN) }, 'online', 'offline', 'Был(а) 23 ч. назад'],
    ['1,440 min ago', { last_seen: ago(1_440 * MIN) }, 'online', 'offline', `Был(а) ${russianDateTime(now - 1_440 * MIN)}`],
    ['5 min ago', { presence: 'offline', last_seen: ago(5 * MIN + 59_000) }, 'online', 'offline', 'Был(а) 5 мин. назад'],
    ['in the future', { last_seen: ago(-10 * MIN) }, 'online', 'offline', 'Был(а) только что'],
    ['invisible', { presence: 'invisible', last_seen: ago(5 * MIN) }, 'online', 'invisible', 'Не в сети'],
    ['unparsable last seen', { last_seen: 'вчера' }, 'online', 'offline', 'Не в сети'],
    ['online while connecting', { presence: 'online' }, 'connecting', 'unknown', 'Статус неизвестен'],
    ['online while the link is down', { presence: 'online' }, 'offline', 'unknown', 'Статус неизвестен'],
    ['online while this page is replaced', { presence: 'online' }, 'replaced', 'unknown', 'Статус неизвестен'],
    ['reconnecting', { presence: 'reconnecting' }, 'online', 'reconnecting', 'Переподключается'],
    ['dnd while sharing the screen', { presence: 'dnd' }, 'sharing', 'dnd', 'Не беспокоить'],
  ])('%s', (_name, contact, connection, state, text) => {
    const view = presenceView(contact, connection, now);
    expect({ state: view.state, text: view.text }).toEqual({ state, text });
  });

  it('the title is the last-seen time in the Russian form, else the text', () => {
    const seen = Date.UTC(2026, 0, 2, 3, 4, 5);
    const local = new Date(seen);
    const two = (n: number) => String(n).padStart(2, '0');
    expect(presenceView({ presence: 'online', last_seen: new Date(seen).toISOString() }, 'online', now).title)
      .toBe(`${two(local.getDate())}.${two(local.getMonth() + 1)}.2026, ${two(local.getHours())}:${two(local.getMinutes())}:${two(local.getSeconds())}`);
    expect(presenceView({ last_seen: 'не дата' }, 'online', now).title).toBe('Не в сети');
  });
});

describe('avatar address and initial', () => {
  it.each([
    ['16 lower-case hex digits', '0123456789abcdef', 'http://s:1/avatars/u%2F1%20%D1%8F/0123456789abcdef.png'],
    ['15 characters', '0123456789abcde', null],
    ['17 characters', '0123456789abcdef0', null],
    ['capitals', '0123456789ABCDEF', null],
    ['empty', '', null],
    ['absent', undefined, null],
  ])('%s', (_name, version, address) => {
    expect(avatarAddress('http://s:1/', { id: 'u/1 я', avatar_version: version })).toBe(address);
  });

  it.each(['', '.', '..'])('the id %j gets no address', (id) => {
    expect(avatarAddress('http://s:1', { id, avatar_version: '0123456789abcdef' })).toBeNull();
  });

  it.each([
    ['ann', 'A'], ['ёж', 'Ё'], ['', ''], ['🦊fox', '🦊'], ['ßeta', 'ß'], ['ßtraße', 'ß'],
    ['👩\u200D🚀 Космос', '👩\u200D🚀'], ['🇷🇺 Россия', '🇷🇺'], ['👍🏽ok', '👍🏽'], ['e\u0301cole', 'E\u0301'], ['ﬁve', 'ﬁ'],
  ])('%j starts with %j', (name, initial) => {
    expect(initialOf(name)).toBe(initial);
  });
});

describe('device badge', () => {
  it.each([
    ['android', { label: 'Android', icon: 'smartphone' }],
    ['windows', { label: 'ПК · Windows', icon: 'monitor' }],
    ['linux', { label: 'ПК · Linux', icon: 'monitor' }],
    ['web', { label: 'Веб-клиент', icon: 'globe' }],
    ['tv', { label: 'Веб-клиент', icon: 'monitor' }],
    ['unknown', null], ['', null], [undefined, null],
  ])('%j', (kind, badge) => {
    expect(deviceBadge(kind)).toEqual(badge);
  });
});

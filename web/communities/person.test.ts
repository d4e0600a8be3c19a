import type { ConnectionStatus } from '../core/connection';
import { describe, expect, it } from 'vitest';
import { avatarAddress, deviceBadge, initialOf, presenceView, russianDateTime } from './person';
import { imageHeaderSize } from '../core/imageHeader';
import { AVATAR_REFUSAL, checkAvatarFile, cropSquare } from './avatarImage';
import { searchPath } from './contactActions';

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
    ['ann', 'A'], ['ёж', 'Ё'], ['', ''], ['🦊fox', '🦊'], ['ßeta', 'SS'],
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

describe('the avatar crop', () => {
  it.each([
    [300, 100, { x: 100, y: 0, size: 100 }],
    [101, 100, { x: 0.5, y: 0, size: 100 }],
    [100, 300, { x: 0, y: 100, size: 100 }],
    [128, 128, { x: 0, y: 0, size: 128 }],
  ])('%i × %i', (w, h, square) => {
    expect(cropSquare(w, h)).toEqual(square);
  });
});

describe('the search address', () => {
  it.each([
    ['empty', '', '/api/users?q='],
    ['blank', '   ', '/api/users?q='],
    ['trimmed Cyrillic', '  Вера ', '/api/users?q=%D0%92%D0%B5%D1%80%D0%B0'],
    ['reserved characters', 'a&b=c?d/e#f+g h', '/api/users?q=a%26b%3Dc%3Fd%2Fe%23f%2Bg%20h'],
    ['unreserved kept', "A-z_0.!~*'()", "/api/users?q=A-z_0.!~*'()"],
  ])('%s', (_name, text, path) => {
    expect(searchPath(text)).toBe(path);
  });
});

const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const png = (w: number, h: number) => new Uint8Array([
  0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, ...be32(w), ...be32(h), 8, 6, 0, 0, 0,
]);
const jpeg = (w: number, h: number) => new Uint8Array([
  0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0xff, 0xff, 0xc2, 0, 11, 8, h >> 8, h & 255, w >> 8, w & 255, 3, 0, 0,
]);
const riff = (chunk: string, body: number[]) => new Uint8Array([
  ...'RIFF'.split('').map((c) => c.charCodeAt(0)), 0, 0, 0, 0, ...'WEBP'.split('').map((c) => c.charCodeAt(0)),
  ...chunk.split('').map((c) => c.charCodeAt(0)), 0, 0, 0, 0, ...body, ...new Array(16).fill(0),
]);

describe('picture sizes from the header, before any decoding', () => {
  it.each([
    ['PNG', png(20_000, 20_000), { width: 20_000, height: 20_000 }],
    ['progressive JPEG after a fill byte', jpeg(4_000, 3_000), { width: 4_000, height: 3_000 }],
    ['lossy WebP', riff('VP8 ', [0, 0, 0, 0x9d, 0x01, 0x2a, 300 & 255, 300 >> 8, 100, 0]), { width: 300, height: 100 }],
    ['lossless WebP', riff('VP8L', [0x2f, 0xff, 0x3f, 0x00, 0x00]), { width: 16_384, height: 1 }],
    ['extended WebP', riff('VP8X', [0, 0, 0, 0, 0x0f, 0x27, 0, 0x0f, 0x27, 0]), { width: 10_000, height: 10_000 }],
    ['GIF', new TextEncoder().encode('GIF89a\x10\x00\x10\x00' + ' '.repeat(30)), null],
    ['truncated PNG', png(1, 1).subarray(0, 20), null],
    ['JPEG without a frame header', new Uint8Array([0xff, 0xd8, 0xff, 0xda, 0, 2]), null],
  ])('%s', (_name, bytes, size) => {
    expect(imageHeaderSize(bytes)).toEqual(size);
  });
});

describe('the file check before decoding', () => {
  const padded = (bytes: Uint8Array, size: number) => {
    const all = new Uint8Array(size);
    all.set(bytes);
    return all;
  };
  it.each([
    ['exactly 10,485,760 bytes', padded(png(300, 100), 10 * 1024 * 1024), 'image/png', true],
    ['one byte more', padded(png(300, 100), 10 * 1024 * 1024 + 1), 'image/png', false],
    ['exactly 100 million pixels', png(10_000, 10_000), 'image/png', true],
    ['one row more', png(10_000, 10_001), 'image/png', false],
    ['a JPEG camera photo', jpeg(6_000, 4_000), 'image/jpeg', true],
    ['a GIF', new TextEncoder().encode('GIF89a'), 'image/gif', false],
    ['a PNG named as WebP', png(10, 10), 'image/webp', true],
  ])('%s', async (_name, bytes, type, accepted) => {
    const check = checkAvatarFile(new File([bytes], 'f', { type }));
    if (accepted) await expect(check).resolves.toBeUndefined();
    else await expect(check).rejects.toThrow(AVATAR_REFUSAL);
  });
});

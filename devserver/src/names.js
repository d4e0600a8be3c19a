// @ts-check
// Names of users, communities, channels and roles: shown everywhere and joined into texts.
// One name has one spelling (NFC), so "é" typed as one or as two code points is one name.

// Control, format, private-use and unpaired surrogate code points, line and paragraph
// separators, and every default-ignorable code point (invisible fillers, the combining
// grapheme joiner, variation selectors) but where it steers what is drawn, below.
const REFUSED = /[\p{Cc}\p{Cf}\p{Co}\p{Cs}\p{Zl}\p{Zp}\p{Default_Ignorable_Code_Point}]/u;
const INVISIBLE = /[\p{White_Space}\p{M}\p{Default_Ignorable_Code_Point}]/gu;
// The zero-width non-joiner and joiner pass only where they join: the joiner between two
// pictographs of an emoji sequence (the first may carry a skin tone or the emoji presentation
// selector), and either between two characters of one script whose shaping they steer (the
// conjuncts and half forms of the Brahmic scripts, the joining scripts' cursive forms, such as
// Persian's non-joiner). A variation selector passes only after a character it has a sequence
// with: the text and emoji selectors after an emoji (keycaps among them), the ideographic ones
// after an ideograph, the Mongolian free variation selectors after a Mongolian letter, and the
// standardized selectors after a mathematical symbol or an ideograph. Anywhere else they are
// refused like every other format character.
const JOINING_SCRIPTS = [
  'Arabic', 'Syriac', 'Nko', 'Mongolian', 'Devanagari', 'Bengali', 'Gurmukhi', 'Gujarati', 'Oriya', 'Tamil',
  'Telugu', 'Kannada', 'Malayalam', 'Sinhala',
];
const STEERING = new RegExp([
  '(?<=\\p{Extended_Pictographic}\\p{Emoji_Modifier}?\\uFE0F?)\\u200D(?=\\p{Extended_Pictographic})',
  ...JOINING_SCRIPTS.map((script) => `(?<=\\p{scx=${script}})[\\u200C\\u200D](?=\\p{scx=${script}})`),
  '(?<=\\p{Emoji})[\\uFE0E\\uFE0F]',
  '(?<=[\\p{Ideographic}\\p{Sm}])[\\uFE00-\\uFE02]',
  '(?<=\\p{Ideographic})[\\u{E0100}-\\u{E01EF}]',
  '(?<=\\p{sc=Mongolian})[\\u180B-\\u180D\\u180F]',
].join('|'), 'gu');
const IGNORABLE = /\p{Default_Ignorable_Code_Point}/gu;

/**
 * The name in NFC, or why it is refused: 'length' for a wrong length, 'blanks' for outer
 * blanks, 'characters' for a refused code point or no visible character.
 * @param {unknown} value
 * @param {number} min
 * @param {number} max
 * @returns {{ name: string } | { refused: 'length' | 'blanks' | 'characters' }}
 */
export function readName(value, min, max) {
  if (typeof value !== 'string') return { refused: 'length' };
  const name = value.normalize('NFC');
  if (name.length < min || name.length > max) return { refused: 'length' };
  if (name.trim() !== name) return { refused: 'blanks' };
  if (REFUSED.test(name.replace(STEERING, '')) || name.replace(INVISIBLE, '') === '') return { refused: 'characters' };
  return { name };
}

/**
 * The key under which a name is unique: its NFC form without any invisible code point (joiners,
 * variation selectors and the like), without regard to case, so a look-alike is taken.
 * @param {string} name
 */
export const nameKey = (name) => name.normalize('NFC').replace(IGNORABLE, '').toLowerCase();

// @ts-check
// Names of users, communities, channels and roles: shown everywhere and joined into texts.
// One name has one spelling (NFC), so "é" typed as one or as two code points is one name.

// Control, format, private-use and unpaired surrogate code points, line and paragraph
// separators, and invisible fillers; combining marks that are default-ignorable (variation
// selectors) stay, since emoji and some scripts need them.
const REFUSED = /[\p{Cc}\p{Cf}\p{Co}\p{Cs}\p{Zl}\p{Zp}]|(?!\p{M})\p{Default_Ignorable_Code_Point}/u;
const INVISIBLE = /[\p{White_Space}\p{M}\u200C\u200D]/gu;
// The zero-width non-joiner and joiner pass only where they join: the joiner between two
// pictographs of an emoji sequence (the first may carry a skin tone or the emoji presentation
// selector), and either between two characters of one script whose shaping they steer (the
// conjuncts and half forms of the Brahmic scripts, the joining scripts' cursive forms, such as
// Persian's non-joiner). Anywhere else they are refused like every other format character.
const JOINING_SCRIPTS = [
  'Arabic', 'Syriac', 'Nko', 'Mongolian', 'Devanagari', 'Bengali', 'Gurmukhi', 'Gujarati', 'Oriya', 'Tamil',
  'Telugu', 'Kannada', 'Malayalam', 'Sinhala',
];
const JOINER = new RegExp([
  '(?<=\\p{Extended_Pictographic}\\p{Emoji_Modifier}?\\uFE0F?)\\u200D(?=\\p{Extended_Pictographic})',
  ...JOINING_SCRIPTS.map((script) => `(?<=\\p{scx=${script}})[\\u200C\\u200D](?=\\p{scx=${script}})`),
].join('|'), 'gu');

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
  if (REFUSED.test(name.replace(JOINER, '')) || name.replace(INVISIBLE, '') === '') return { refused: 'characters' };
  return { name };
}

/**
 * The key under which a name is unique: its NFC form without joiners, without regard to case.
 * @param {string} name
 */
export const nameKey = (name) => name.normalize('NFC').replace(/[\u200C\u200D]/g, '').toLowerCase();

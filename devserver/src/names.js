// @ts-check
// Names of users, communities, channels and roles: shown everywhere and joined into texts.
// One name has one spelling (NFC), so "é" typed as one or as two code points is one name, and
// names that look alike have one key.
import skeleton from 'unhomoglyph';

// Control, format, private-use and unpaired surrogate code points, line and paragraph
// separators, and every default-ignorable code point (invisible fillers, the combining
// grapheme joiner, variation selectors) but where it steers what is drawn, below.
const REFUSED = /[\p{Cc}\p{Cf}\p{Co}\p{Cs}\p{Zl}\p{Zp}\p{Default_Ignorable_Code_Point}]/u;
// Symbols that draw nothing: the braille blank and the musical null notehead. They count as
// blanks. (The Hangul fillers, U+115F, U+1160, U+3164 and U+FFA0, are default-ignorable and
// refused anyway.)
const BLANK_GLYPHS = '\\u2800\\u{1D159}';
const INVISIBLE = new RegExp(`[\\p{White_Space}\\p{M}\\p{Default_Ignorable_Code_Point}${BLANK_GLYPHS}]`, 'gu');
const OUTER_BLANK = new RegExp(`^[\\s${BLANK_GLYPHS}]|[\\s${BLANK_GLYPHS}]$`, 'u');
// A subdivision flag (Scotland, England, Wales) is its black flag and tag characters that
// name the region; other tag characters draw nothing.
const TAG = /[\u{E0020}-\u{E007F}]/gu;
const FLAG = new RegExp('\\p{RGI_Emoji_Tag_Sequence}', 'gv');
// The zero-width non-joiner and joiner pass only where they join: the joiner between two
// pictographs of an emoji sequence (the first may carry a skin tone or the emoji presentation
// selector), and either between two characters of one script whose shaping they steer (the
// conjuncts and half forms of the Brahmic scripts, the joining scripts' cursive forms, such as
// Persian's non-joiner). A variation selector passes only after a character it has a sequence
// with: the text and emoji selectors after an emoji (keycaps among them), the ideographic ones
// after an ideograph, the Mongolian free variation selectors after a Mongolian letter, and the
// standardized selectors after a mathematical symbol or an ideograph. The joiner also passes
// after a Malayalam consonant and virama that write a chillu with it, as at a word's end.
// Anywhere else they are refused like every other format character.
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
  '(?<=[\\u0D15\\u0D23\\u0D28\\u0D30\\u0D32\\u0D33]\\u0D4D)\\u200D',
].join('|'), 'gu');
// Out of the key: every invisible code point but a flag's tags, which tell the flags apart.
const IGNORABLE = /(?![\u{E0020}-\u{E007F}])\p{Default_Ignorable_Code_Point}/gu;
const SPACES = new RegExp(`[\\p{Zs}${BLANK_GLYPHS}]+`, 'gu');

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
  if (OUTER_BLANK.test(name)) return { refused: 'blanks' };
  const drawn = name.replace(FLAG, (flag) => flag.replace(TAG, '')).replace(STEERING, '');
  if (REFUSED.test(drawn) || name.replace(INVISIBLE, '') === '') return { refused: 'characters' };
  return { name };
}

/**
 * The confusables skeleton of a text in lower case: what it looks like, so that letters of
 * other scripts, digits and letter pairs that look the same ("О" and "O", "0" and "o", "rn"
 * and "m") give the same text.
 * @param {string} text
 */
const look = (text) => skeleton(text.toLowerCase().normalize('NFD')).normalize('NFD');

/**
 * The key under which a name is unique, and by which it is signed in with, searched and
 * mentioned: its look without regard to case, without any invisible code point (joiners,
 * variation selectors and the like), every run of spaces and blank glyphs one space.
 * @param {string} name
 */
export function nameKey(name) {
  // Again until it holds: a skeleton may be a capital ("0" looks like "O") or decompose into
  // marks that have skeletons of their own ("ǆ"). Every code point settles within three.
  let key = look(name.replace(IGNORABLE, ''));
  for (let round = 1, last = ''; round < 4 && key !== last; round += 1) {
    last = key;
    key = look(key);
  }
  return key.replace(SPACES, ' ');
}

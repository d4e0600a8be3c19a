// @ts-check
// Names of users, communities, channels and roles: shown everywhere and joined into texts.
// One name has one spelling (NFC), so "é" typed as one or as two code points is one name.

// Control, format, private-use and unpaired surrogate code points, line and paragraph
// separators, and invisible fillers; combining marks that are default-ignorable (variation
// selectors) stay, since emoji and some scripts need them.
const REFUSED = /[\p{Cc}\p{Cf}\p{Co}\p{Cs}\p{Zl}\p{Zp}]|(?!\p{M})\p{Default_Ignorable_Code_Point}/u;
const INVISIBLE = /[\p{White_Space}\p{M}\u200C\u200D]/gu;
// The zero-width non-joiner and joiner, which emoji sequences and several scripts need, pass
// between two visible characters (a mark counts with the letter it sits on); anywhere else
// they are refused like every other format character.
const JOINER = /(?<=[\p{L}\p{M}\p{N}\p{P}\p{S}])[\u200C\u200D](?=[\p{L}\p{M}\p{N}\p{P}\p{S}])/gu;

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
 * The key under which a name is unique: its NFC form without regard to case.
 * @param {string} name
 */
export const nameKey = (name) => name.normalize('NFC').toLowerCase();

// File names on the wire: at most 180 UTF-16 code units, never half a surrogate pair; a long
// name loses the end of its stem, not its extension, so the file still opens with its program.
import { cutText } from '../../core/cutText';
import { NAME_LIMIT } from './constants';

/** The longest extension, its dot included, that a cut keeps. */
export const EXTENSION_LIMIT = 16;

export function cutName(name: string): string {
  if (name.length <= NAME_LIMIT) return name;
  const dot = name.lastIndexOf('.');
  const extension = dot > 0 ? name.slice(dot) : '';
  if (extension === '' || extension.length > EXTENSION_LIMIT) return cutText(name, NAME_LIMIT);
  return cutText(name.slice(0, dot), NAME_LIMIT - extension.length) + extension;
}

// What user names refuse: control, format (bidirectional controls among them), private-use and
// lone surrogate code points, line and paragraph separators and invisible fillers; and the
// path separators.
const UNSAFE = /[\p{Cc}\p{Cf}\p{Co}\p{Cs}\p{Zl}\p{Zp}\\/]|(?!\p{M})\p{Default_Ignorable_Code_Point}/gu;
const INVISIBLE = /[\p{White_Space}\p{M}]/gu;

/** Stands in for an offered name that shows nothing or names a folder. */
export const NAME_STAND_IN = 'файл';

/** An offered name made safe to show and to save: every unsafe code point becomes "_". */
export function sanitiseName(name: string): string {
  const safe = cutName(name.replace(UNSAFE, '_'));
  return safe === '.' || safe === '..' || safe.replace(INVISIBLE, '') === '' ? NAME_STAND_IN : safe;
}

// File names on the wire: at most 180 UTF-16 code units, never half a surrogate pair.
import { NAME_LIMIT } from './constants';

export function cutName(name: string): string {
  if (name.length <= NAME_LIMIT) return name;
  const last = name.charCodeAt(NAME_LIMIT - 1);
  return name.slice(0, last >= 0xd800 && last <= 0xdbff ? NAME_LIMIT - 1 : NAME_LIMIT);
}

/** An offered name made safe to show and to save: no path separators, no control characters. */
export function sanitiseName(name: string): string {
  return cutName(name.replace(/[\\/\u0000-\u001f]/g, '_'));
}

import { describe, expect, it } from 'vitest';
import { NAME_LIMIT } from './constants';
import { EXTENSION_LIMIT, NAME_STAND_IN, cutName, sanitiseName } from './names';

describe('sanitiseName', () => {
  it.each<[string, string, string]>([
    ['an ordinary name', 'отчёт 2026.pdf', 'отчёт 2026.pdf'],
    ['path separators', '../etc/passwd\\x', '.._etc_passwd_x'],
    ['C0 controls and DEL', 'a\u0000b\u001fc\u007fd', 'a_b_c_d'],
    ['C1 controls', 'a\u0085b\u009bc', 'a_b_c'],
    ['a right-to-left override', 'invoice\u202Efdp.exe', 'invoice_fdp.exe'],
    ['bidirectional isolates and marks', '\u2067a\u2069\u200Fb\u061C', '_a__b_'],
    ['line and paragraph separators', 'a\u2028b\u2029c', 'a_b_c'],
    ['zero width space, byte order mark and hangul filler', 'a\u200Bb\uFEFFc\u3164d', 'a_b_c_d'],
    ['private use and a lone surrogate', 'a\uE000b\uD800c', 'a_b_c'],
    ['a tag character beyond the BMP', 'a\u{E0041}b', 'a_b'],
    ['letters, emoji and combining accents', 'Cafe\u0301 🎉.txt', 'Cafe\u0301 🎉.txt'],
    ['the empty name', '', NAME_STAND_IN],
    ['"."', '.', NAME_STAND_IN],
    ['".."', '..', NAME_STAND_IN],
    ['blanks only', '  \u00a0 ', NAME_STAND_IN],
    ['combining marks only', '\u0301\u0302', NAME_STAND_IN],
    ['"..." is an ordinary name', '...', '...'],
  ])('%s', (_what, offered, shown) => {
    expect(sanitiseName(offered)).toBe(shown);
  });

  it('cuts to the name limit after the replacements, never inside a surrogate pair', () => {
    expect(sanitiseName('\u202E'.repeat(NAME_LIMIT + 5))).toBe('_'.repeat(NAME_LIMIT));
    const cut = sanitiseName(`${'a'.repeat(NAME_LIMIT - 1)}🎉`);
    expect(cut).toBe('a'.repeat(NAME_LIMIT - 1));
  });
});

describe('cutName', () => {
  const long = (stem: number, extension: string): string => `${'x'.repeat(stem)}${extension}`;
  it.each<[string, string, string]>([
    ['a name within the limit stays whole', long(NAME_LIMIT - 4, '.bin'), long(NAME_LIMIT - 4, '.bin')],
    ['the stem gives way, the extension stays', long(NAME_LIMIT - 3, '.bin'), long(NAME_LIMIT - 4, '.bin')],
    ['only the last extension is kept', `${'y'.repeat(NAME_LIMIT)}.tar.gz`, `${'y'.repeat(NAME_LIMIT - 3)}.gz`],
    ['the longest extension kept', long(NAME_LIMIT, `.${'e'.repeat(EXTENSION_LIMIT - 1)}`), long(NAME_LIMIT - EXTENSION_LIMIT, `.${'e'.repeat(EXTENSION_LIMIT - 1)}`)],
    ['a longer "extension" is cut as text', long(NAME_LIMIT, `.${'e'.repeat(EXTENSION_LIMIT)}`), long(NAME_LIMIT, '')],
    ['a name without a dot is cut as text', long(NAME_LIMIT + 9, ''), long(NAME_LIMIT, '')],
    ['a leading dot is no extension', `.${'h'.repeat(NAME_LIMIT + 5)}`, `.${'h'.repeat(NAME_LIMIT - 1)}`],
    ['a surrogate pair at the cut of the stem goes whole', `${'a'.repeat(NAME_LIMIT - 5)}🎉zz.bin`, `${'a'.repeat(NAME_LIMIT - 5)}.bin`],
  ])('%s', (_what, name, cut) => {
    expect(cutName(name)).toBe(cut);
    expect(cutName(name).length).toBeLessThanOrEqual(NAME_LIMIT);
  });

  it('keeps the extension of an offered name through the sanitising', () => {
    expect(sanitiseName(`${'x'.repeat(NAME_LIMIT - 3)}x.bin`)).toBe(`${'x'.repeat(NAME_LIMIT - 4)}.bin`);
  });
});

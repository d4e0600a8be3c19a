import { describe, expect, it } from 'vitest';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';

// Every sheet file must also run in the host's Chromium 102: these checks keep out what it lacks.
const folder = __dirname;
const web = join(folder, '..', '..');
/** The subsystems: the folders of web/ beside the core that enter through an index.ts. */
const SUBSYSTEMS = readdirSync(web, { withFileTypes: true })
  .filter((entry) => entry.isDirectory() && !['core', 'testing'].includes(entry.name) && existsSync(join(web, entry.name, 'index.ts')))
  .map((entry) => entry.name);

/** Every file below `dir` that `keep` admits, the build's, the packages' and the test kit's aside. */
function filesBelow(dir: string, keep: (name: string) => boolean): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    if (!entry.isDirectory()) return keep(entry.name) ? [join(dir, entry.name)] : [];
    return ['node_modules', 'dist', 'public', 'testing'].includes(entry.name) ? [] : filesBelow(join(dir, entry.name), keep);
  }).sort();
}

const sheets = filesBelow(web, (name) => name.endsWith('.css'));
const coreFiles = readdirSync(folder).filter((name) => name.endsWith('.css') && name !== 'index.css').sort();
const sources = filesBelow(web, (name) => /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name));
const name = (file: string) => relative(web, file).split(sep).join('/');
const text = (file: string) => readFileSync(file, 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');

/** Selector or at-rule text before each block, and the declarations inside each innermost block. */
function blocks(source: string) {
  const preludes: string[] = [];
  const bodies: string[] = [];
  for (const chunk of source.split('}')) {
    const open = chunk.lastIndexOf('{');
    if (open < 0) continue;
    for (const prelude of chunk.slice(0, open).split('{')) {
      const trimmed = prelude.trim().split(';').pop()!.trim();
      if (trimmed !== '') preludes.push(trimmed);
    }
    bodies.push(chunk.slice(open + 1));
  }
  return { preludes, bodies };
}

/** The class names a source file puts on elements: the words of the strings after each `className`. */
function drawnClasses(file: string): string[] {
  const source = readFileSync(file, 'utf8');
  return [...source.matchAll(/className\b[^\n]*/g)].flatMap(([line]) =>
    [...line.matchAll(/'([^']*)'|"([^"]*)"|`([^`]*)`/g)].flatMap((match) =>
      (match[1] ?? match[2] ?? match[3] ?? '').split(/\s+/).filter((word) => /^[a-z][\w-]*$/.test(word))));
}

describe('style sheet', () => {
  it('index.css imports every core file once, in the fixed order', () => {
    const imported = [...text(join(folder, 'index.css')).matchAll(/@import "\.\/([^"]+)";/g)].map((match) => match[1]);
    expect([...imported].sort()).toEqual(coreFiles);
    expect(imported).toEqual(['fonts.css', 'base.css', 'frame.css', 'controls.css', 'login.css', 'breakpoints.css', 'motion.css']);
  });

  it.each(sheets.map((file) => [name(file), file]))('%s keeps to what Chromium 102 parses', (_name, file) => {
    const source = text(file);
    expect(source).not.toMatch(/:has\(/);
    expect(source).not.toMatch(/@container/);
    expect(source).not.toContain('\u2212');
    const { preludes, bodies } = blocks(source);
    expect(preludes.filter((prelude) => !prelude.startsWith('@') && prelude.includes('#'))).toEqual([]);
    for (const body of bodies) {
      const declarations = body.split(';').map((part) => part.trim()).filter(Boolean);
      declarations.forEach((declaration, index) => {
        if (!/\bdvh\b|\ddvh/.test(declaration)) return;
        const property = declaration.slice(0, declaration.indexOf(':')).trim();
        const fallback = declarations.slice(0, index).find((earlier) => earlier.startsWith(`${property}:`));
        expect(fallback, `${declaration} needs a vh fallback before it`).toMatch(/\dvh\b/);
      });
    }
  });

  it("names in the core's files no class that only one subsystem draws", () => {
    const drawers = new Map<string, Set<string>>();
    for (const file of sources) {
      const owner = name(file).split('/')[0]!;
      for (const drawn of drawnClasses(file)) drawers.set(drawn, (drawers.get(drawn) ?? new Set()).add(owner));
    }
    const foreign = coreFiles.flatMap((file) => {
      const named = [...new Set([...blocks(text(join(folder, file))).preludes.join(' ').matchAll(/\.([a-z][\w-]*)/g)].map((match) => match[1]!))];
      return named.filter((drawn) => {
        const owners = [...(drawers.get(drawn) ?? [])];
        return owners.length === 1 && SUBSYSTEMS.includes(owners[0]!);
      }).map((drawn) => `${file}: .${drawn} (${[...drawers.get(drawn)!][0]})`);
    });
    expect(foreign).toEqual([]);
  });

  it("each subsystem's sheet is imported once, by an index.ts of its own folder", () => {
    const importers = new Map<string, string[]>();
    for (const file of sources) {
      for (const [, path] of readFileSync(file, 'utf8').matchAll(/^import '([^']+\.css)';$/gm)) {
        const sheet = join(dirname(file), path!);
        importers.set(sheet, [...(importers.get(sheet) ?? []), name(file)]);
      }
    }
    const owned = sheets.filter((file) => dirname(file) !== folder);
    expect(owned.length).toBeGreaterThan(0);
    for (const sheet of owned) {
      const [by, ...more] = importers.get(sheet) ?? [];
      expect(by, `${name(sheet)} is imported once`).toBeDefined();
      expect(more, name(sheet)).toEqual([]);
      expect(by!.endsWith('/index.ts') && name(sheet).startsWith(by!.slice(0, -'index.ts'.length)), `${name(sheet)} by ${by}`).toBe(true);
      expect(SUBSYSTEMS).toContain(by!.split('/')[0]);
    }
    expect([...importers].filter(([sheet]) => dirname(sheet) === folder).map(([, by]) => by)).toEqual([['main.tsx']]);
  });
});

import { describe, expect, it } from 'vitest';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

// The sheet must also run in the host's Chromium 102: these checks keep out what it lacks.
const folder = __dirname;
const files = readdirSync(folder).filter((name) => name.endsWith('.css') && name !== 'index.css').sort();
const text = (name: string) => readFileSync(join(folder, name), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');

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

describe('style sheet', () => {
  it('index.css imports every file of the folder once, in the fixed order', () => {
    const imported = [...text('index.css').matchAll(/@import "\.\/([^"]+)";/g)].map((match) => match[1]);
    expect([...imported].sort()).toEqual(files);
    expect(imported).toEqual([
      'fonts.css', 'base.css', 'frame.css', 'controls.css', 'login.css', 'conversations.css', 'screen.css',
      'navigation.css', 'communities.css', 'panels.css', 'breakpoints.css', 'motion.css',
    ]);
  });

  it.each(files)('%s keeps to what Chromium 102 parses', (name) => {
    const source = text(name);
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
});

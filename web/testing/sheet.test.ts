import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';

const web = join(__dirname, '..');

/** The sheets and subsystem indexes a module imports, in its order, as paths below web/. */
const sheetImports = (file: string) => [...readFileSync(join(web, file), 'utf8').matchAll(/^import (?:[^;]*? from )?'([^']+)';$/gm)]
  .map((match) => relative(web, resolve(dirname(join(web, file)), match[1]!)).split(sep).join('/'))
  .filter((path) => path.endsWith('.css') || !path.includes('/'));

describe("the test pages' sheet", () => {
  it("takes in the core's sheet and every subsystem's, in the order of the page itself", () => {
    const page = sheetImports('main.tsx');
    expect(page[0]).toBe('core/styles/index.css');
    expect(page.length).toBeGreaterThan(1);
    expect(sheetImports('testing/sheet.ts')).toEqual(page);
  });
});

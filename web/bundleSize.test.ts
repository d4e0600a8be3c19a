// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import { mkdtemp, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { bundleSize, laterCodeIn } from './bundleSize';

let root = '';
afterEach(async () => {
  if (root !== '') await rm(root, { recursive: true, force: true });
  root = '';
});

/** Builds a page whose first script imports `first.css` and loads `later.js` on demand. */
async function buildPage(laterImportsSheet: boolean) {
  root = await mkdtemp(join(tmpdir(), 'quorvane-sheets-'));
  await writeFile(join(root, 'index.html'), '<!doctype html><script type="module" src="./main.js"></script>');
  await writeFile(join(root, 'main.js'), "import './first.css';\nvoid import('./later.js');\n");
  await writeFile(join(root, 'later.js'), `${laterImportsSheet ? "import './later.css';\n" : ''}export const later = 1;\n`);
  await writeFile(join(root, 'first.css'), '.first { color: red; }\n');
  await writeFile(join(root, 'later.css'), '.later { color: blue; }\n');
  await build({ configFile: false, root, logLevel: 'silent', plugins: [bundleSize()], build: { outDir: join(root, 'dist') } });
  return (await readdir(join(root, 'dist', 'assets'))).filter((name) => name.endsWith('.css'));
}

describe('the build’s one style sheet', () => {
  it('holds every sheet the first script imports', async () => {
    expect(await buildPage(false)).toHaveLength(1);
  });

  it('fails the build when code loaded later brings a sheet of its own', async () => {
    await expect(buildPage(true)).rejects.toThrow(/emits 2 style sheets, not one/);
  });

  it('counts a sheet in a later code folder as part of the first sheet, not as later code', () => {
    expect(laterCodeIn(['/q/web/calls/files/files.css', '/q/web/calls/files/transfers.ts', '/q/web/calls/files/index.ts']))
      .toEqual(['/q/web/calls/files/transfers.ts']);
  });
});

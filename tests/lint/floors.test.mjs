// @ts-check
// The floors of the web client as the lint gate holds them: the core imports no subsystem, a
// subsystem enters another only through its index.ts, only tests import the test support, no
// runtime import circle exists, and each stored key has one owning module.
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';
import { circles, importGraph, sourceFiles } from '../../tools/import-circles.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const eslint = new ESLint({ cwd: root });

const CORE = 'The core imports no subsystem';
const BOUNDARY = 'Another subsystem is entered only through its index.ts';
const TEST_SUPPORT = 'Only tests import web/testing';

/**
 * @param {string} filePath
 * @param {string} code
 */
async function messagesOf(filePath, code) {
  const [result] = await eslint.lintText(code, { filePath: join(root, filePath) });
  return /** @type {ESLint.LintResult} */ (result).messages.map((m) => m.message);
}

describe('the import rules', () => {
  /** @type {[string, string, string, string][]} */
  const refused = [
    ['a core file importing a subsystem', 'web/core/probe.ts', "import { messages } from '../messages';\nexport const m = messages;\n", CORE],
    ['a core file importing a subsystem through import()', 'web/core/probe.ts', "export const load = () => import('../calls');\n", CORE],
    ['a deeper core file importing a subsystem\'s inner file', 'web/core/frame/probe.ts', "import '../../screen/shareActions';\n", CORE],
    ['a subsystem past another\'s index.ts', 'web/messages/probe.ts', "import { PeerMesh } from '../calls/mesh/peerMesh';\nexport const p = PeerMesh;\n", BOUNDARY],
    ['a subsystem past another\'s index.ts through import()', 'web/messages/probe.ts', "export const load = () => import('../calls/mesh/peerMesh');\n", BOUNDARY],
    ['a subsystem past the people folder\'s index.ts', 'web/messages/probe.ts', "import { Avatar } from '../communities/people/Avatar';\nexport const a = Avatar;\n", BOUNDARY],
    ['a subsystem reaching a people file from the communities folder', 'web/calls/call/probe.ts', "import { initialOf } from '../../communities/people/person';\nexport const i = initialOf;\n", BOUNDARY],
    ['a subsystem file importing the test support', 'web/calls/mesh/probe.ts', "import { installHost } from '../../testing/hostBridge';\nexport const h = installHost;\n", TEST_SUPPORT],
    ['a core file importing the test support through import()', 'web/core/probe.ts', "export const load = () => import('../testing/store');\n", TEST_SUPPORT],
    ['a file at the web root importing the test support', 'web/probe.ts', "import './testing/media';\n", TEST_SUPPORT],
  ];
  for (const [name, file, code, expected] of refused) {
    it(`refuses ${name}`, async () => {
      const found = await messagesOf(file, code);
      assert.ok(found.some((m) => m.includes(expected)), `${file}: ${JSON.stringify(found)}`);
    });
  }

  /** @type {[string, string, string][]} */
  const allowed = [
    ['the composition root importing subsystems', 'web/core/main.tsx', "import { calls } from '../calls';\nexport const load = () => import('../screen');\nexport const c = calls;\n"],
    ['a subsystem entering another through its index.ts', 'web/messages/probe.ts', "import { calls } from '../calls';\nexport const load = () => import('../calls/index');\nexport const c = calls;\n"],
    ['a subsystem entering the people folder through its index.ts', 'web/messages/probe.ts', "import { Avatar } from '../communities/people';\nexport const load = () => import('../communities/people/index');\nexport const a = Avatar;\n"],
    ['a subsystem importing the core\'s files', 'web/calls/probe.ts', "import { appStore } from '../core/store';\nexport const s = appStore;\n"],
    ['a test importing the test support', 'web/calls/mesh/probe.test.ts', "import { FakeTrack } from '../../testing/media';\nexport const t = FakeTrack;\n"],
    ['the test support importing a subsystem\'s inner file', 'web/testing/probe.ts', "import { PeerMesh } from '../calls/mesh/peerMesh';\nexport const p = PeerMesh;\n"],
  ];
  for (const [name, file, code] of allowed) {
    it(`allows ${name}`, async () => {
      const found = (await messagesOf(file, code)).filter((m) => [CORE, BOUNDARY, TEST_SUPPORT].some((rule) => m.includes(rule)));
      assert.deepEqual(found, []);
    });
  }
});

describe('the import circles', () => {
  function graphOf(files) {
    const dir = mkdtempSync(join(tmpdir(), 'circles-'));
    try {
      for (const [name, text] of Object.entries(files)) {
        mkdirSync(dirname(join(dir, name)), { recursive: true });
        writeFileSync(join(dir, name), text);
      }
      return circles(importGraph(dir)).map((group) => group.map((f) => f.slice(dir.length + 1)));
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }

  /** @type {[string, Record<string, string>, string[][]][]} */
  const cases = [
    ['a static circle through an index', { 'a/index.ts': "export * from './x';\n", 'a/x.ts': "import '../b';\n", 'b/index.ts': "import { y } from '../a';\n" },
      [['a/index.ts', 'a/x.ts', 'b/index.ts']]],
    ['a circle closed by import()', { 'a.ts': "import './b';\n", 'b.tsx': "export const l = () => import('./a');\n" }, [['a.ts', 'b.tsx']]],
    ['type-only imports leave no circle', { 'a.ts': "import type { B } from './b';\n", 'b.ts': "import { type A } from './a';\nexport type B = A;\n" }, []],
    ['a test importing its module is no circle', { 'a.ts': "import './a.test';\n", 'a.test.ts': "import './a';\n" }, []],
  ];
  for (const [name, files, expected] of cases) {
    it(name, () => assert.deepEqual(graphOf(files), expected));
  }

  it('the web client has none', () => {
    assert.deepEqual(circles(importGraph(join(root, 'web'))), []);
  });
});

describe('the stored keys', () => {
  const KEY = /['"`]((?:quorvane|orvenix)\.[a-z.-]+)/;
  const web = join(root, 'web');
  const files = sourceFiles(web).filter((file) => !file.startsWith(join(web, 'testing')))
    .map((file) => ({ name: file.slice(web.length + 1), text: readFileSync(file, 'utf8') }));

  it('a module that touches localStorage names its own keys', () => {
    const strangers = files.filter(({ text }) => /localStorage\./.test(text) && !KEY.test(text))
      .map(({ name }) => name);
    assert.deepEqual(strangers, []);
  });

  it('each key is named by one module', () => {
    const owners = new Map();
    for (const { name, text } of files) {
      // Doc comments quote keys they do not own.
      const code = text.replace(/\/\*[\s\S]*?\*\/|\/\/.*$/gm, '');
      for (const [, key] of code.matchAll(new RegExp(KEY, 'g'))) owners.set(key, [...new Set([...(owners.get(key) ?? []), name])]);
    }
    assert.deepEqual([...owners].filter(([, names]) => names.length > 1), []);
  });
});

// @ts-check
// The floors of the web client as the lint gate holds them: the core imports no subsystem, a
// subsystem enters another only through its index.ts, only tests import the test support, no
// runtime import circle exists, each module touches only the slices its owner may, and each
// stored key has one owning module.
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';
import { circles, importGraph, sourceFiles } from '../../tools/import-circles.mjs';
import { ownerOf, sliceTable } from '../../tools/slice-reads.mjs';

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
    ['the core\'s former entry importing a subsystem', 'web/core/main.tsx', "import { calls } from '../calls';\nexport const c = calls;\n", CORE],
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
    ['the composition root at the web root importing subsystems and the core', 'web/main.tsx', "import { calls } from './calls';\nimport { App } from './core/App';\nexport const load = () => import('./screen');\nexport const c = [calls, App];\n"],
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

describe('the slice reads', () => {
  const READ = 'a module reads only its owner\'s slices';
  const WRITE = 'only its owner writes a subsystem\'s slice';
  const store = "import { appStore, patchSlice, useAppState, type AppState } from '../core/store';\n";
  const deepStore = store.replace('../core/', '../../core/');

  /** @type {[string, string, string, string][]} */
  const refused = [
    ['a selector reading another owner\'s slice', 'web/communities/probe.ts',
      `${store}export const useMic = () => useAppState((state) => state.voice.micOn);\n`, READ],
    ['a selector destructuring another owner\'s slice', 'web/communities/probe.ts',
      `${store}export const useSharing = () => useAppState(({ screen }) => screen.sharing);\n`, READ],
    ['a read of the state at hand', 'web/audio/probe.ts',
      `${store}export const link = () => appStore.getState().control.controllingLink;\n`, READ],
    ['a destructured read of the state at hand', 'web/audio/probe.ts',
      `${store}export function call() {\n  const { account, voice } = appStore.getState();\n  return [account.workspace, voice.currentCall];\n}\n`, READ],
    ['a read through a variable holding the state', 'web/audio/probe.ts',
      `${store}export function shown() {\n  const state = appStore.getState();\n  return state.screen.screenStreams;\n}\n`, READ],
    ['a function of the state', 'web/communities/probe.ts',
      `${store}export const inCall = (state: AppState) => state.voice.currentCall !== null;\n`, READ],
    ['a binding\'s selector', 'web/audio/probe.ts',
      `${store}import { keepBinding } from '../core/storeBinding';\nexport const stop = keepBinding((state): [boolean] => [state.voice.micOn], () => () => undefined);\n`, READ],
    ['a nested subsystem reading its folder\'s owner', 'web/screen/control/probe.ts',
      `${deepStore}export const useSharing = () => useAppState((state) => state.screen.sharing);\n`, READ],
    ['a write of another owner\'s slice it may read', 'web/messages/probe.ts',
      `${store}export const mute = () => patchSlice('voice', { micOn: false });\n`, WRITE],
    ['a write of another owner\'s slice through the store', 'web/communities/probe.ts',
      `${store}export const hide = () => appStore.setState((state) => ({ ui: state.ui, screen: { ...state.screen, sharing: false } }));\n`, WRITE],
    ['the core writing a subsystem\'s slice', 'web/core/probe.ts',
      `import { patchSlice } from './store';\nexport const stop = () => patchSlice('screen', { sharing: false });\n`, WRITE],
  ];
  for (const [name, file, code, expected] of refused) {
    it(`refuses ${name}`, async () => {
      const found = await messagesOf(file, code);
      assert.ok(found.some((m) => m.includes(expected)), `${file}: ${JSON.stringify(found)}`);
    });
  }

  /** @type {[string, string, string][]} */
  const allowed = [
    ['a read its owner declares', 'web/messages/probe.ts',
      `${store}export const useMic = () => useAppState((state) => state.voice.micOn || state.control.controllingLink !== null);\n`],
    ['its own slices, declared in another file of its folder', 'web/calls/files/probe.ts',
      `${deepStore}export function clear() {\n  if (appStore.getState().voice.currentCall) patchSlice('files', { incomingFile: null });\n}\n`],
    ['the core\'s slices, read and written', 'web/communities/probe.ts',
      `${store}export const useOpen = () => useAppState(({ ui }) => ui.settingsOpen);\nexport const close = () => patchSlice('ui', { settingsOpen: false });\n`],
    ['a test reading and writing any slice', 'web/communities/probe.test.ts',
      `${store}export const mute = () => patchSlice('voice', { micOn: appStore.getState().screen.sharing });\n`],
    ['the test support reading any slice', 'web/testing/probe.ts',
      `${store}export const sharing = () => appStore.getState().screen.sharing;\n`],
  ];
  for (const [name, file, code] of allowed) {
    it(`allows ${name}`, async () => {
      const found = (await messagesOf(file, code)).filter((m) => [READ, WRITE].some((rule) => m.includes(rule)));
      assert.deepEqual(found, []);
    });
  }

  it('takes each slice\'s owner and each owner\'s reads from the sources', () => {
    const table = sliceTable(join(root, 'web'));
    const owners = Object.fromEntries(['room', 'voice', 'files', 'screen', 'control'].map((key) => [key, table.sliceOwner.get(key)]));
    assert.deepEqual(owners, { room: 'core', voice: 'calls', files: 'calls', screen: 'screen', control: 'control' });
    assert.equal(ownerOf(table, 'screen/control/controlSlice.ts')?.name, 'control');
    assert.equal(ownerOf(table, 'calls/files/filesSlice.ts')?.name, 'calls');
    assert.deepEqual([...(ownerOf(table, 'messages/DirectPanelRegion.tsx')?.reads ?? [])].sort(), ['audio', 'control', 'screen', 'voice']);
  });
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

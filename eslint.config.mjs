// Lint of the web client and the development server.
// typescript-eslint needs TypeScript's JavaScript API, which the native compiler the web build
// uses (TypeScript 7) does not have: the root's own TypeScript 5 serves ESLint alone, while
// web/ keeps TypeScript 7 for its type check and build.
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import sliceReads from './tools/slice-reads.mjs';

// Each subsystem is entered only through its index.ts; web/core likewise. The core is the floor:
// it imports no subsystem, statically or through import(); the composition root, web/main.tsx,
// stands beside them.
const subsystems = ['audio', 'calls', 'messages', 'communities', 'screen', 'desktop'];
const owners = ['core', ...subsystems];
// Folders inside a subsystem that others enter too, each through its own index.ts.
const innerEntrances = ['communities/people'];

/** A path under one of the folders that is not one of their index.ts files or the entrances. */
function pastIndex(prefix, folders) {
  const entrances = [...folders, ...innerEntrances.filter((inner) => folders.includes(inner.split('/')[0]))];
  return `${prefix}(?!(${entrances.join('|')})(/index(\\.tsx?)?)?$)(${folders.join('|')})/`;
}

/** The same bans, each [regex, message], on static imports and on import() of a string naming such a path. */
function banImports(...bans) {
  return {
    'no-restricted-imports': ['error', { patterns: bans.map(([regex, message]) => ({ regex, message })) }],
    'no-restricted-syntax': ['error', ...bans.map(([regex, message]) => ({
      selector: `ImportExpression[source.value=/${regex.replaceAll('/', '\\/')}/]`,
      message,
    }))],
  };
}

// Test support (web/testing/, which may reach into any subsystem) is for tests alone: product
// code never imports it, so it never reaches the bundle.
const testFiles = '**/*.test.{ts,tsx}';
const testSupport = ['^(\\.\\./)+testing(/|$)', 'Only tests import web/testing.'];

/** The bans of a folder: its product files also keep away from the test support. */
function folderBans(files, ignores, ban) {
  return [
    { files, ignores: [...ignores, testFiles], rules: banImports(ban, testSupport) },
    { files: files.map((pattern) => pattern.replace('**/*.{ts,tsx,js,mjs}', testFiles)), ignores, rules: banImports(ban) },
  ];
}

/** Imports into another subsystem's inner files, seen from a file under web/<owner>/ (any depth). */
function boundary(owner) {
  const others = subsystems.filter((s) => s !== owner);
  return folderBans([`web/${owner}/**/*.{ts,tsx,js,mjs}`], [],
    [pastIndex('^(\\.\\./)+', others), 'Another subsystem is entered only through its index.ts.']);
}

/** Any import of a subsystem from the core. */
const coreFloor = folderBans(['web/core/**/*.{ts,tsx,js,mjs}'], [],
  [`^(\\.\\./)+(${subsystems.join('|')})(/|$)`,
    'The core imports no subsystem: only web/main.tsx, the composition root, plugs them in.']);

export default tseslint.config(
  // Linted: web/, devserver/, the test and benchmark scripts, the scripts at the top of tools/ and
  // the shell's page scripts.
  {
    ignores: ['*', '!web/', '!devserver/', '!tests/', '!bench/', '!tools/', 'tools/*/', '!shell/', 'shell/*',
      '!shell/page_scripts/', '**/node_modules/', '**/dist/'],
  },
  {
    files: [
      'web/**/*.{ts,tsx,js,mjs}', 'devserver/**/*.{ts,js,mjs}', 'tests/**/*.{js,mjs}', 'bench/**/*.{ts,mjs}',
      'tools/*.{mjs,mts}', 'shell/page_scripts/*.{js,ts}',
    ],
    extends: [tseslint.configs.strict],
    rules: {
      // Leaving fields out of a copy by destructuring them beside a rest element is intended.
      '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }],
      // With noUncheckedIndexedAccess every index read is `T | undefined`; a `!` marks a read
      // the code has already bounded (sample loops, byte headers, DOM queries in tests).
      '@typescript-eslint/no-non-null-assertion': 'off',
    },
  },
  {
    files: ['web/**/*.{ts,tsx}'],
    extends: [reactHooks.configs.flat.recommended],
  },
  ...owners.flatMap(boundary),
  ...coreFloor,
  {
    // A module reads its owner's slices, the core's and those its owner's index.ts declares
    // under reads; it writes only its owner's. The test support and tests read what they test.
    files: ['web/**/*.{ts,tsx}'],
    ignores: ['web/testing/**', testFiles],
    plugins: { slices: sliceReads },
    rules: { 'slices/reads': 'error' },
  },
  {
    // Files at the web root see every subsystem from outside; the build configuration also
    // takes the build plugins a subsystem keeps beside its code.
    files: ['web/*.{ts,tsx,js,mjs}'],
    ignores: ['web/vite.config.ts'],
    rules: {
      'no-restricted-imports': ['error', {
        patterns: [{
          regex: pastIndex('^\\./', subsystems),
          message: 'A subsystem is entered only through its index.ts.',
        }, { regex: '^\\./testing(/|$)', message: testSupport[1] }],
      }],
    },
  },
);

// Lint of the web client and the development server.
// typescript-eslint needs TypeScript's JavaScript API, which the native compiler the web build
// uses (TypeScript 7) does not have: the root's own TypeScript 5 serves ESLint alone, while
// web/ keeps TypeScript 7 for its type check and build.
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

// Each subsystem is entered only through its index.ts; web/core likewise.
const subsystems = ['audio', 'calls', 'messages', 'communities', 'screen', 'desktop'];
const owners = ['core', ...subsystems];

// Test support (web/testing/, which may reach into any subsystem) is for tests alone: product
// code never imports it, so it never reaches the bundle.
const testFiles = '**/*.test.{ts,tsx}';
const noTestSupport = { regex: '^(\\.\\./)+testing(/|$)', message: 'Only tests import web/testing.' };

/** Imports into another subsystem's inner files, seen from a file under web/<owner>/ (any depth). */
function boundary(owner) {
  const others = subsystems.filter((s) => s !== owner).join('|');
  const entered = {
    regex: `^(\\.\\./)+(${others})/(?!index(\\.tsx?)?$)`,
    message: 'Another subsystem is entered only through its index.ts.',
  };
  const files = [`web/${owner}/**/*.{ts,tsx,js,mjs}`];
  return [
    { files, ignores: [testFiles], rules: { 'no-restricted-imports': ['error', { patterns: [entered, noTestSupport] }] } },
    { files: [`web/${owner}/${testFiles}`], rules: { 'no-restricted-imports': ['error', { patterns: [entered] }] } },
  ];
}

export default tseslint.config(
  // Linted: web/, devserver/, the test and benchmark scripts, and the scripts at the top of tools/.
  { ignores: ['*', '!web/', '!devserver/', '!tests/', '!bench/', '!tools/', 'tools/*/', '**/node_modules/', '**/dist/'] },
  {
    files: [
      'web/**/*.{ts,tsx,js,mjs}', 'devserver/**/*.{ts,js,mjs}', 'tests/**/*.{js,mjs}', 'bench/**/*.{ts,mjs}',
      'tools/*.{mjs,mts}',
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
  {
    // Files at the web root see every subsystem from outside; the build configuration also
    // takes the build plugins a subsystem keeps beside its code.
    files: ['web/*.{ts,tsx,js,mjs}'],
    ignores: ['web/vite.config.ts'],
    rules: {
      'no-restricted-imports': ['error', {
        patterns: [{
          regex: `^\\./(${subsystems.join('|')})/(?!index(\\.tsx?)?$)`,
          message: 'A subsystem is entered only through its index.ts.',
        }, { regex: '^\\./testing(/|$)', message: noTestSupport.message }],
      }],
    },
  },
);

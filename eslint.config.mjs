// Lint of the web client and the development server.
// typescript-eslint needs TypeScript's JavaScript API, which the native compiler the web build
// uses (TypeScript 7) does not have: the root's own TypeScript 5 serves ESLint alone, while
// web/ keeps TypeScript 7 for its type check and build.
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

// Each subsystem is entered only through its index.ts; web/core likewise. The core is the floor:
// it imports no subsystem, statically or through import(); only its composition root does.
const subsystems = ['audio', 'calls', 'messages', 'communities', 'screen', 'desktop'];
const owners = ['core', ...subsystems];
const COMPOSITION_ROOT = 'web/core/main.tsx';

/** The same ban on static imports and on import() of a string naming such a path. */
function banImports(regex, message) {
  return {
    'no-restricted-imports': ['error', { patterns: [{ regex, message }] }],
    'no-restricted-syntax': ['error', {
      selector: `ImportExpression[source.value=/${regex.replaceAll('/', '\\/')}/]`,
      message,
    }],
  };
}

/** Imports into another subsystem's inner files, seen from a file under web/<owner>/ (any depth). */
function boundary(owner) {
  const others = subsystems.filter((s) => s !== owner).join('|');
  return {
    files: [`web/${owner}/**/*.{ts,tsx,js,mjs}`],
    rules: banImports(`^(\\.\\./)+(${others})/(?!index(\\.tsx?)?$)`, 'Another subsystem is entered only through its index.ts.'),
  };
}

/** Any import of a subsystem from the core, its composition root aside. */
const coreFloor = {
  files: ['web/core/**/*.{ts,tsx,js,mjs}'],
  // The panels' fixture page is test support that shows every subsystem's panels.
  ignores: [COMPOSITION_ROOT, 'web/core/frame/panelFixtures.tsx'],
  rules: banImports(`^(\\.\\./)+(${subsystems.join('|')})(/|$)`,
    'The core imports no subsystem: only core/main.tsx, the composition root, plugs them in.'),
};

export default tseslint.config(
  // Only web/ and devserver/ are linted.
  { ignores: ['*', '!web/', '!devserver/', '**/node_modules/', '**/dist/'] },
  {
    files: ['web/**/*.{ts,tsx,js,mjs}', 'devserver/**/*.{ts,js,mjs}'],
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
  ...owners.map(boundary),
  coreFloor,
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
        }],
      }],
    },
  },
);

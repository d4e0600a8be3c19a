// Lint of the web client and the development server.
// typescript-eslint needs TypeScript's JavaScript API, which the native compiler the web build
// uses (TypeScript 7) does not have: the root's own TypeScript 5 serves ESLint alone, while
// web/ keeps TypeScript 7 for its type check and build.
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

// Each subsystem is entered only through its index.ts; web/core likewise.
const subsystems = ['audio', 'calls', 'messages', 'communities', 'screen', 'desktop'];
const owners = ['core', ...subsystems];

/** Imports into another subsystem's inner files, seen from a file under web/<owner>/ (any depth). */
function boundary(owner) {
  const others = subsystems.filter((s) => s !== owner).join('|');
  return {
    files: [`web/${owner}/**/*.{ts,tsx,js,mjs}`],
    rules: {
      'no-restricted-imports': ['error', {
        patterns: [{
          regex: `^(\\.\\./)+(${others})/(?!index(\\.tsx?)?$)`,
          message: 'Another subsystem is entered only through its index.ts.',
        }],
      }],
    },
  };
}

export default tseslint.config(
  // Only web/ and devserver/ are linted.
  { ignores: ['*', '!web/', '!devserver/', '**/node_modules/', '**/dist/'] },
  {
    files: ['web/**/*.{ts,tsx,js,mjs}', 'devserver/**/*.{ts,js,mjs}'],
    extends: [tseslint.configs.strict],
    rules: {
      // Leaving fields out of a copy by destructuring them beside a rest element is intended.
      '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }],
    },
  },
  {
    files: ['web/**/*.{ts,tsx}'],
    extends: [reactHooks.configs.flat.recommended],
  },
  ...owners.map(boundary),
  {
    // Files at the web root (the entry, the build configuration) see every subsystem from outside.
    files: ['web/*.{ts,tsx,js,mjs}'],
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

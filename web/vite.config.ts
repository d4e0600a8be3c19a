import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { bundleSize } from './bundleSize';
import { audioWorklets } from './audio/workletBuild';
import { sourceNotes } from './sourceNotes';
import { productVersion } from '../tools/version.mjs';

// Read once here, where the config file's address is a file; the test workers, whose module
// addresses are not, find it in the environment.
process.env.QUORVANE_VERSION = productVersion();

// The host's web view is Chromium 102: the bundle must run there.
export default defineConfig({
  plugins: [react(), bundleSize(), audioWorklets(), sourceNotes()],
  define: {
    __QUORVANE_SERVER_ORIGIN__: JSON.stringify(process.env.QUORVANE_SERVER_ORIGIN ?? 'http://127.0.0.1:8080'),
    __QUORVANE_VERSION__: JSON.stringify(process.env.QUORVANE_VERSION),
  },
  build: {
    target: 'chrome102',
    cssTarget: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    reportCompressedSize: true,
  },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    setupFiles: ['testing/setup.ts'],
    exclude: ['node_modules/**', 'dist/**'],
    // A case or hook that loads the page's modules may wait a long time for their transform on a
    // busy 2-core machine; behaviour deadlines run on fake clocks and are not these.
    testTimeout: 120_000,
    hookTimeout: 120_000,
    // Vitest gives a worker a fixed 60 s to start; beside the end-to-end suites on a busy 8-core
    // machine one worker a core missed that, half as many start in time.
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 2)),
  },
});

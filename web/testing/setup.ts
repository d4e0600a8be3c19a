// Runs before every Vitest file: Testing Library's waitFor and findBy wait as long as the
// suite's own waits do, and jsdom, which lays nothing out, gets a ResizeObserver that never
// reports (a test that needs reports stubs its own).
import { configure } from '@testing-library/react';
import { EVENT_WAIT_MS } from './eventually';

configure({ asyncUtilTimeout: EVENT_WAIT_MS });

if (typeof globalThis.ResizeObserver === 'undefined') {
  globalThis.ResizeObserver = class {
    observe(): void {}
    unobserve(): void {}
    disconnect(): void {}
  };
}

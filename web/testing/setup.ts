// Runs before every Vitest file: Testing Library's waitFor and findBy wait as long as the
// suite's own waits do.
import { configure } from '@testing-library/react';
import { EVENT_WAIT_MS } from './eventually';

configure({ asyncUtilTimeout: EVENT_WAIT_MS });

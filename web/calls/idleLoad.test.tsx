// A page whose session is up loads the calls code once it is idle, so its first offer shows
// in the same render as a later one. One file of its own: the code loads once per module graph.
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { Overlays } from '../core/frame/Overlays';
import { registerSubsystem, runFrameHandlers } from '../core/registry';
import { patchSlice, resetStore } from '../core/store';
import { calls, callsCode } from '.';
import { bob, callSession, fakeServer } from '../testing/calls';

vi.mock('../audio', () => ({
  playTone: () => () => undefined,
  primeTones: () => undefined,
  loadVoiceEngine: async () => ({}),
}));

let idle: (() => void)[];
beforeEach(() => {
  resetStore();
  idle = [];
  vi.stubGlobal('requestIdleCallback', (step: () => void) => idle.push(step));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

// The start-up's watches last as long as the page: the subsystem stays plugged in.
it('loads the code when the page is idle after the session is up; the first offer then shows in its own render', async () => {
  fakeServer();
  registerSubsystem(calls);
  await calls.startUp!();
  const session = callSession();
  patchSlice('link', { session, status: 'connecting' });
  expect(idle).toHaveLength(0);
  patchSlice('link', { status: 'online' });
  patchSlice('link', { status: 'offline' });
  patchSlice('link', { status: 'online' });
  expect(idle).toHaveLength(1);
  await vi.dynamicImportSettled();
  expect(callsCode.loaded).toBeNull();

  idle[0]!();
  await vi.dynamicImportSettled();
  expect(callsCode.loaded).not.toBeNull();
  render(<Overlays />);
  act(() => runFrameHandlers({ type: 'call.ringing', callId: 'c', sessionId: 'o', from: bob }, session));
  expect(screen.getByText('bob звонит вам')).toBeTruthy();
});

// Before its first room or call the page holds none of the calls subsystem's later code; the
// first offer brings it and shows and rings at once when it is in. One file of its own: the
// code loads once per module graph.
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { Overlays } from '../core/frame/Overlays';
import { entries, registerSubsystem, runFrameHandlers } from '../core/registry';
import { patchSlice, resetStore } from '../core/store';
import { calls, callsCode } from '.';
import { ann, bob, fakeServer, callSession, record } from '../testing/calls';

const tones = vi.hoisted(() => ({ played: [] as string[] }));
vi.mock('../audio', () => ({
  playTone: (incoming: boolean) => {
    tones.played.push(incoming ? 'ring' : 'ringback');
    return () => undefined;
  },
  primeTones: () => undefined,
  loadVoiceEngine: async () => ({}),
}));

let undo: () => void;
beforeEach(() => {
  resetStore();
  localStorage.clear();
  undo = registerSubsystem(calls);
});
afterEach(() => {
  cleanup();
  undo();
});

it('reconnecting without a call loads nothing; the first offer loads the code, shows and rings', async () => {
  fakeServer();
  const session = callSession();
  patchSlice('link', { session });
  render(<Overlays />);
  await entries().calls!.reconcileActiveCall!(record(ann, [bob], null), session, null);
  await entries().calls!.reconcileActiveCall!(record(ann, [bob]), session, null);
  await entries().calls!.hangUp!();
  await vi.dynamicImportSettled();
  expect(callsCode.loaded).toBeNull();

  act(() => runFrameHandlers({ type: 'call.ringing', callId: 'c', sessionId: 'o', from: bob }, session));
  expect(await screen.findByText('bob звонит вам', undefined, { timeout: 60_000 })).toBeTruthy();
  expect(callsCode.loaded).not.toBeNull();
  expect(tones.played).toEqual(['ring']);
});

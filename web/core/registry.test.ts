import { afterEach, describe, expect, it, vi } from 'vitest';
import { handleSessionEvent } from './dispatch';
import { entries, registerSubsystem } from './registry';
import { appStore, patchSlice, resetStore } from './store';

const undo: (() => void)[] = [];
afterEach(() => {
  resetStore();
  for (const step of undo.splice(0).reverse()) step();
});

const plug = (...parts: Parameters<typeof registerSubsystem>[0][]) => {
  for (const part of parts) undo.push(registerSubsystem(part));
};

describe('entries', () => {
  it('a group nobody filled is absent, and a core flow that calls it goes on without it', () => {
    expect(entries().control).toBeUndefined();
    patchSlice('voice', { voiceRoomId: 'v9' });
    handleSessionEvent({ type: 'room.removed', roomId: 'v9' });
    expect(appStore.getState().voice.voiceRoomId).toBe('');
  });

  it('two owners fill one group; the later registration wins a name both fill; taking one out drops its fills', () => {
    const [first, second, third] = [vi.fn(), vi.fn(), vi.fn()];
    plug(
      { name: 'one', entries: { calls: { openDirect: first, toggleMicrophone: second } } },
      { name: 'two', entries: { calls: { openDirect: third } } },
    );
    expect(entries().calls).toEqual({ openDirect: third, toggleMicrophone: second });
    undo.pop()!();
    expect(entries().calls).toEqual({ openDirect: first, toggleMicrophone: second });
  });
});

import type { ComponentType } from 'react';
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { lazyPart, partComponent } from './lazyPart';
import { patchSlice, resetStore } from './store';

interface Code { Panel: ComponentType }

/** A part whose loads the test answers one by one. */
function heldPart() {
  const loads: { resolve: (code: Code) => void; reject: (failure: Error) => void }[] = [];
  const part = lazyPart(() => new Promise<Code>((resolve, reject) => { loads.push({ resolve, reject }); }));
  const code: Code = { Panel: () => <p>панель</p> };
  return { part, loads, code };
}

const shown = () => document.querySelector('p')?.textContent ?? null;

beforeEach(() => resetStore());
afterEach(() => cleanup());

describe('a lazy part', () => {
  it('loads once for every caller; a failed load is tried again by the next one', async () => {
    const { part, loads, code } = heldPart();
    const first = part.load();
    expect(part.load()).toBe(first);
    expect(loads).toHaveLength(1);
    loads[0]!.reject(new Error('gone'));
    await expect(first).rejects.toThrow('gone');
    expect(part.loaded).toBeNull();
    const second = part.load();
    expect(loads).toHaveLength(2);
    loads[1]!.resolve(code);
    await expect(second).resolves.toBe(code);
    expect(part.loaded).toBe(code);
  });
});

describe('a component of a part', () => {
  it('draws nothing until the part is in, whatever loaded it, then the part\'s component', async () => {
    const { part, loads, code } = heldPart();
    const Panel = partComponent(part, (loaded) => loaded.Panel);
    render(<Panel />);
    expect([shown(), loads.length]).toEqual([null, 0]);
    const loading = part.load();
    await act(async () => { loads[0]!.resolve(code); await loading; });
    expect(shown()).toBe('панель');
  });

  it('loads the part itself once the state needs it', async () => {
    const { part, loads, code } = heldPart();
    const Panel = partComponent(part, (loaded) => loaded.Panel, (state) => state.room.voiceRoomId !== '');
    render(<Panel />);
    expect(loads).toHaveLength(0);
    act(() => patchSlice('room', { voiceRoomId: 'v1' }));
    expect(loads).toHaveLength(1);
    await act(async () => { loads[0]!.resolve(code); await part.load(); });
    expect(shown()).toBe('панель');
    // Mounted from then on: the part's own component decides what it shows.
    act(() => patchSlice('room', { voiceRoomId: '' }));
    expect(shown()).toBe('панель');
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { registerSubsystem } from '../registry';
import { appStore } from '../store';
import { Region } from './Region';

let undo: (() => void) | null = null;
afterEach(() => {
  cleanup();
  undo?.();
  undo = null;
  vi.restoreAllMocks();
});

let broken = true;
function Fragile() {
  appStore.getState();
  if (broken) throw new RangeError('Invalid time value');
  return <p>чат</p>;
}

describe('a render fault stays in its place', () => {
  it.each([
    ['region', () => (
      <>
        <Region name="channelView" />
        <Region name="channelBar" />
      </>
    )],
    ['settings page place', () => (
      <>
        <Region name="settingsTop" />
        <Region name="channelBar" />
      </>
    )],
  ])('in a %s: a one-line error there, the neighbours drawn, a later state change tries again', (_kind, page) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    broken = true;
    undo = registerSubsystem({
      name: 'fragile',
      regions: { channelView: Fragile, settingsTop: Fragile, channelBar: () => <p>панель</p> },
    });
    const view = render(page());
    expect(view.container.querySelector('.region-error')?.textContent).toBe('RangeError: Invalid time value');
    expect(view.container.textContent).toContain('панель');

    broken = false;
    act(() => appStore.setState((state) => ({ ui: { ...state.ui } })));
    expect(view.container.querySelector('.region-error')).toBeNull();
    expect(view.container.textContent).toBe('чатпанель');
  });
});

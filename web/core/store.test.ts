// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import { appStore, createStore, patchSlice, resetStore, type AppState } from './store';

afterEach(() => resetStore());

/** How many times the store told its listeners during `step`. */
function notices(step: () => void): number {
  let told = 0;
  const stop = appStore.subscribe(() => { told += 1; });
  try {
    step();
  } finally {
    stop();
  }
  return told;
}

describe('the store tells its listeners only of a change', () => {
  it.each<[string, number, () => void]>([
    ['an empty patch', 0, () => patchSlice('notice', {})],
    ['a patch answering nothing', 0, () => patchSlice('notice', () => ({}))],
    ['a patch of the values held', 0, () => patchSlice('notice', { toast: appStore.getState().notice.toast })],
    ['a patch of one changed field', 1, () => patchSlice('notice', { toast: 'новое' })],
    ['an empty change of whole slices', 0, () => appStore.setState({})],
    ['the same slice again', 0, () => appStore.setState({ notice: appStore.getState().notice })],
  ])('%s tells them %i times', (_case, told, step) => {
    const before = appStore.getState();
    expect(notices(step)).toBe(told);
    expect(appStore.getState() === before).toBe(told === 0);
  });

  it('a patch of a slice taken away (a late answer after its subsystem went) puts the slice back', () => {
    const without: Partial<AppState> = { ...appStore.getState() };
    delete without.notice;
    appStore.replaceState(without as AppState);
    expect(notices(() => patchSlice('notice', { toast: 'поздно' }))).toBe(1);
    expect(appStore.getState().notice).toEqual({ toast: 'поздно' });
  });

  it('a store of its own keeps its state object when nothing changes', () => {
    const store = createStore({ a: 1, b: { c: 2 } });
    const first = store.getState();
    let told = 0;
    store.subscribe(() => { told += 1; });
    store.setState({ a: 1 });
    store.setState((state) => ({ b: state.b }));
    expect([told, store.getState() === first]).toEqual([0, true]);
    store.setState({ a: 2 });
    expect(told).toBe(1);
  });
});

// What the events of a session's share do to the screen's state: the peers' announced and
// received screens, and the end of the own share, which ends a granted control with it.
import { entries } from '../core/registry';
import { patchSlice } from '../core/store';
import { withEntry, type ScreenEvent, type ScreenEventOf } from './screenSlice';

export function revokeSilently(): void {
  void entries().control?.revokeControl?.(false).catch(() => undefined);
}

const handlers: { [K in ScreenEvent['type']]: (event: ScreenEventOf<K>) => void } = {
  'screen.available': ({ peerId, available }) => {
    patchSlice('screen', (screen) => ({ screenAvailable: withEntry(screen.screenAvailable, peerId, available ? true : undefined) }));
  },
  screen: ({ peerId, stream }) => {
    patchSlice('screen', (screen) => ({ screenStreams: withEntry(screen.screenStreams, peerId, stream ?? undefined) }));
  },
  'share.ended': () => {
    patchSlice('screen', { ownPreview: null, sharing: false });
    revokeSilently();
  },
};

export function handleScreenEvent(event: ScreenEvent): void {
  (handlers[event.type] as (event: ScreenEvent) => void)(event);
}

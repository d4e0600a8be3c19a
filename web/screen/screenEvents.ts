// What the events of a session's share do to the screen's state: the peers' announced and
// received screens, and the end of the own share, which ends a granted control with it.
import { runByType, type EventTable } from '../core/eventTable';
import { entries } from '../core/registry';
import { patchSlice } from '../core/store';
import { withEntry, type ScreenEvent } from './screenSlice';

export function revokeSilently(): void {
  void entries().control?.revokeControl?.(false).catch(() => undefined);
}

const handlers: EventTable<ScreenEvent> = {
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
  runByType(handlers, event);
}
